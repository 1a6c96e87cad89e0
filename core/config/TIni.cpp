#include "core/config/TIni.h"

#include "core/system/TFileReplace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines are written with CR LF, as the settings files have always been written, so a file
// loaded and saved again keeps its bytes whichever system wrote it.
const char kLineEnd[] = "\r\n";

bool IsComment(const char* name, size_t length) {
  return length > 0 && (name[0] == ';' || name[0] == '#');
}

const char* SkipBlanks(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;  // isspace of the C locale
  return s;
}

std::string Key(const char* s) { return s ? std::string(s) : std::string(); }

// What a text of the document is: each kind has its own bytes that would change the file's
// lines when written as they stand.
enum class Field { SectionName, KeyName, Value };

bool Unsafe(char c, int32_t at, Field field, bool lineBreaks) {
  if (c == '\n' || (lineBreaks && c == '\r')) return true;
  return field == Field::KeyName && (c == '=' || (at == 0 && c == '['));
}

// A text from outside (an instrument's identifier, say) as the document keeps it: CR and LF
// anywhere, and '=' and a leading '[' in a key name, become blanks, so that it can never add
// a line, a key of its choosing or a section header to the file. Brackets anywhere else stay:
// they cannot change the lines, and paths hold them.
TString Clean(const TString& text, Field field) {
  std::string s(text.c_str(), static_cast<size_t>(text.Length()));
  for (size_t i = 0; i < s.size(); ++i)
    if (Unsafe(s[i], static_cast<int32_t>(i), field, true)) s[i] = ' ';
  return TString(s.data(), static_cast<int32_t>(s.size()));
}

// Appends a text as the file holds it. What a file was read into never holds an LF, an '='
// in a key name or a key name beginning with '[', so a loaded document saves back byte for
// byte (a CR inside a loaded line included); any other text has been cleaned on its way in,
// and this keeps the lines intact whatever reached the document.
void AppendField(std::string& out, const TString& text, Field field) {
  const char* s = text.c_str();
  for (int32_t i = 0; i < text.Length(); ++i) out += Unsafe(s[i], i, field, false) ? ' ' : s[i];
}

}  // namespace

// ---- TIniKey ----

TIniKey::TIniKey(const char* line) : TIniKey(line, line ? static_cast<int32_t>(std::strlen(line)) : 0) {}

TIniKey::TIniKey(const char* line, int32_t length) {
  if (!line || length < 0) length = 0;
  const char* eq = length ? static_cast<const char*>(std::memchr(line, '=', length)) : nullptr;
  if (!eq) {
    name = TString(line, length);
    return;
  }
  name = TString(line, static_cast<int32_t>(eq - line));
  value = TString(eq + 1, static_cast<int32_t>(line + length - eq - 1));
}

TIniKey::TIniKey(const char* name_, const char* value_) : name(Clean(TString(name_), Field::KeyName)) {
  if (value_) value = Clean(TString(value_), Field::Value);
}

const TString& TIniKey::Value() const {
  static const TString empty;
  return value ? *value : empty;
}

TString TIniKey::GetValue(const char* def) const {
  if (value && value->Length() > 0) return *value;
  return TString(def);
}

void TIniKey::SetValue(const char* text) {
  if (text)
    SetValue(TString(text));
  else
    value.reset();
}

void TIniKey::SetValue(const TString& text) { value = Clean(text, Field::Value); }

int32_t TIniKey::GetInteger(int32_t def) const {
  int32_t n = 0;
  if (!value || !ParseInteger(value->c_str(), n)) return def;
  return n;
}

void TIniKey::SetInteger(int32_t n) { value = FormatInteger(n); }

double TIniKey::GetDouble(double def) const {
  double x = 0;
  if (!value || !ParseDouble(value->c_str(), x)) return def;
  return x;
}

void TIniKey::SetDouble(double x) { value = FormatDouble(x); }

bool TIniKey::ParseInteger(const char* text, int32_t& out) { return ParseDecimal(text, out); }

bool TIniKey::ParseDouble(const char* text, double& out) {
  if (!text) return false;
  const char* s = SkipBlanks(text);
  if (*s == '+') {
    ++s;
    if (*s == '-' || *s == '+') return false;
  }
  double x = 0;
  auto r = std::from_chars(s, s + std::strlen(s), x, std::chars_format::general);
  if (r.ec != std::errc()) return false;
  out = x;
  return true;
}

TString TIniKey::FormatInteger(int32_t n) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return TString(buf, static_cast<int32_t>(r.ptr - buf));
}

TString TIniKey::FormatDouble(double x) {
  char buf[64];  // "%lg": at most 6 significant digits, an exponent and a sign
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  return TString(buf, static_cast<int32_t>(r.ptr - buf));
}

// ---- TIniSection ----

TIniSection::TIniSection(const char* name_) : name(name_) {}
TIniSection::TIniSection(const char* name_, int32_t length) : name(name_, length) {}

TIniSection::TIniSection(const TIniSection& other) : name(other.name) {
  for (int32_t i = 0; i < other.keys.Count(); ++i) Append(new TIniKey(*other.keys.Get(i)));
  Flush();
}

TIniSection::~TIniSection() {
  for (TIniKey* key : pending) delete key;  // only a load cut short leaves any here
}

void TIniSection::Append(TIniKey* key) {
  pending.push_back(key);
  const TString& n = key->Name();
  byName.emplace(std::string(n.c_str(), n.Length()), key);  // keeps the first of a name
}

void TIniSection::Flush() {
  if (pending.empty()) return;
  int32_t start = keys.Count();
  keys.Resize(start + static_cast<int32_t>(pending.size()));
  for (size_t i = 0; i < pending.size(); ++i) keys.Set(pending[i], start + static_cast<int32_t>(i));
  pending.clear();
}

TIniKey* TIniSection::Take(const char* line, int32_t length) {
  if (IsComment(line, length)) {
    TIniKey* key = new TIniKey(line, length);
    Append(key);
    return key;
  }
  const char* eq = static_cast<const char*>(std::memchr(line, '=', length));
  int32_t nameLength = eq ? static_cast<int32_t>(eq - line) : length;
  auto found = byName.find(std::string(line, nameLength));
  if (found == byName.end()) {
    TIniKey* key = new TIniKey(line, length);
    Append(key);
    return key;
  }
  *found->second = TIniKey(line, length);  // the line as read: same name, its value
  return found->second;
}

TIniKey* TIniSection::TakeKey(const char* name_, const char* value, bool hasValue) {
  if (!name_) name_ = "";
  TIniKey* key = IsComment(name_, std::strlen(name_)) ? nullptr : FindKey(name_);
  if (key) {
    key->SetValue(hasValue ? value : nullptr);
    return key;
  }
  key = new TIniKey(name_, hasValue ? value : nullptr);
  Append(key);
  return key;
}

TIniKey* TIniSection::FindKey(const char* name_, int32_t* index) const {
  // A name as read from a file, or the name an outside text was kept under.
  auto found = byName.find(Key(name_));
  if (found == byName.end()) {
    TString clean = Clean(TString(name_), Field::KeyName);
    found = byName.find(std::string(clean.c_str(), clean.Length()));
  }
  if (found == byName.end()) return nullptr;
  if (index) {
    *index = -1;
    for (int32_t i = 0; i < keys.Count(); ++i)
      if (keys.Get(i) == found->second) *index = i;
  }
  return found->second;
}

TIniKey* TIniSection::AddLine(const char* line) {
  return AddLine(line, line ? static_cast<int32_t>(std::strlen(line)) : 0);
}

TIniKey* TIniSection::AddLine(const char* line, int32_t length) {
  if (!line || length < 0) line = "", length = 0;
  TIniKey* key = Take(line, length);
  Flush();
  return key;
}

TIniKey* TIniSection::AddKey(const char* name_, const char* value) {
  TIniKey* key = TakeKey(name_, value ? value : "", value != nullptr);
  Flush();
  return key;
}

TIniKey* TIniSection::GetKey(const char* name_) {
  if (TIniKey* key = FindKey(name_)) return key;
  TIniKey* key = new TIniKey(name_ ? name_ : "", nullptr);
  Append(key);
  Flush();
  return key;
}

TString TIniSection::ReadString(const char* name_, const char* def) { return GetKey(name_)->GetValue(def); }

void TIniSection::WriteString(const char* name_, const char* value) { GetKey(name_)->SetValue(value); }

int32_t TIniSection::ReadInteger(const char* name_, int32_t def, int create) {
  if (!create && !FindKey(name_)) return def;
  return GetKey(name_)->GetInteger(def);
}

void TIniSection::WriteInteger(const char* name_, int32_t n) { GetKey(name_)->SetInteger(n); }

double TIniSection::ReadDouble(const char* name_, double def) { return GetKey(name_)->GetDouble(def); }

void TIniSection::WriteDouble(const char* name_, double x) { GetKey(name_)->SetDouble(x); }

// ---- TIni ----

TIni::TIni(const char* fileName_) : fileName(fileName_) {}

TIniSection* TIni::FindSection(const char* name, int32_t* index) const {
  // A name as read from a file, or the name an outside text was kept under.
  auto found = byName.find(Key(name));
  if (found == byName.end()) {
    TString clean = Clean(TString(name), Field::SectionName);
    found = byName.find(std::string(clean.c_str(), clean.Length()));
  }
  if (found == byName.end()) return nullptr;
  if (index) {
    *index = -1;
    for (int32_t i = 0; i < sections.Count(); ++i)
      if (sections.Get(i) == found->second) *index = i;
  }
  return found->second;
}

TIniSection* TIni::GetSection(const char* name) {
  if (TIniSection* section = FindSection(name)) return section;
  TString clean = Clean(TString(name), Field::SectionName);
  TIniSection* section = new TIniSection(clean.c_str(), clean.Length());
  if (section->Name().Length() == 0)
    sections.Insert(section, 0);
  else
    sections.Add(section);
  byName.emplace(std::string(clean.c_str(), clean.Length()), section);
  return section;
}

TIniKey* TIni::AddKey(const char* section, const char* name, const char* value) {
  return GetSection(section)->AddKey(name, value);
}

TString TIni::ReadString(const char* section, const char* key, const char* def) {
  return GetSection(section)->ReadString(key, def);
}
void TIni::WriteString(const char* section, const char* key, const char* value) {
  GetSection(section)->WriteString(key, value);
}
int32_t TIni::ReadInteger(const char* section, const char* key, int32_t def) {
  return GetSection(section)->ReadInteger(key, def, 1);
}
void TIni::WriteInteger(const char* section, const char* key, int32_t n) {
  GetSection(section)->WriteInteger(key, n);
}
double TIni::ReadDouble(const char* section, const char* key, double def) {
  return GetSection(section)->ReadDouble(key, def);
}
void TIni::WriteDouble(const char* section, const char* key, double x) {
  GetSection(section)->WriteDouble(key, x);
}

void TIni::Parse(const char* text, size_t length, LineEnds ends) {
  // The new content is built aside and then replaces the old in one step.
  std::vector<std::unique_ptr<TIniSection>> list;
  std::unordered_map<std::string, TIniSection*> names;
  auto sectionOf = [&](const char* name, size_t n) {
    std::string key(name, n);
    auto found = names.find(key);
    if (found != names.end()) return found->second;
    list.push_back(std::make_unique<TIniSection>(name, static_cast<int32_t>(n)));
    names.emplace(std::move(key), list.back().get());
    return list.back().get();
  };
  TIniSection* current = sectionOf("", 0);

  size_t pos = 0;
  while (pos < length) {
    const char* line = text + pos;
    const char* lf = static_cast<const char*>(std::memchr(line, '\n', length - pos));
    size_t n = lf ? static_cast<size_t>(lf - line) : length - pos;
    pos += lf ? n + 1 : n;
    // A line is kept whole however long it is; only its line end goes.
    if (ends == LineEnds::One) {
      if (n && line[n - 1] == '\r') --n;
    } else {
      while (n && line[n - 1] == '\r') --n;
    }
    if (n == 0) continue;
    if (n > INT32_MAX / 2) continue;  // no text type here holds such a line
    if (line[0] == '[')
      current = sectionOf(line + 1, n >= 2 ? n - 2 : 0);  // the last character is the ']'
    else
      current->Take(line, static_cast<int32_t>(n));
  }

  sections.Clear();
  sections.Resize(static_cast<int32_t>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->Flush();
    sections.Set(list[i].release(), static_cast<int32_t>(i));
  }
  byName = std::move(names);
}

bool TIni::Load(const char* path) {
  const char* name = path ? path : fileName.c_str();
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  struct stat st;
  std::string text;
  bool failed = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxFileSize;
  if (!failed) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // The file may change while it is read: read to its end, but never past the limit.
    for (;;) {
      if (got == text.size()) {
        if (text.size() >= kMaxFileSize + 1) break;
        text.resize(std::min(kMaxFileSize + 1, text.size() + 4096));
      }
      ssize_t r = ::read(fd, text.data() + got, text.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        failed = true;
        break;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    if (got > kMaxFileSize) failed = true;
    text.resize(got);
  }
  ::close(fd);
  if (failed) return true;
  Parse(text.data(), text.size(), LineEnds::One);
  return false;
}

bool LoadForWriting(TIni& ini) {
  if (!ini.Load()) return true;
  struct stat st;
  return ::lstat(ini.FileName().c_str(), &st) != 0;  // nothing there yet
}

int UnreadableSaveResult(const TIni& ini) { return ::access(ini.FileName().c_str(), R_OK) != 0 ? 4 : 1; }

int TIni::LoadFromResource(const void*, const char* name, const char* type) {
  const TIniResource* resource = FindIniResource(name, type);
  if (!resource)
    throw EResNotFound(std::string("resource not found: ") + (name ? name : "") + " of type " + (type ? type : ""));
  Parse(resource->data, resource->size, LineEnds::All);
  return 0;
}

void TIni::ParseText(const char* text) { ParseText(text, text ? std::strlen(text) : 0); }

void TIni::ParseText(const char* text, size_t length) { Parse(text ? text : "", text ? length : 0, LineEnds::One); }

std::string TIni::SaveText() const {
  std::string out;
  for (int32_t i = 0; i < sections.Count(); ++i) {
    const TIniSection* section = sections.Get(i);
    if (section->KeyCount() == 0 && !writeEmptySections) continue;
    if (section->Name().Length() > 0) {
      out += '[';
      AppendField(out, section->Name(), Field::SectionName);
      out += ']';
      out += kLineEnd;
    }
    for (int32_t k = 0; k < section->KeyCount(); ++k) {
      const TIniKey* key = section->Keys().Get(k);
      AppendField(out, key->Name(), Field::KeyName);
      if (key->HasValue()) {
        out += '=';
        AppendField(out, key->Value(), Field::Value);
      }
      out += kLineEnd;
    }
    out += kLineEnd;
  }
  return out;
}

int TIni::Save(const char* path) const {
  std::string text = SaveText();
  const char* file = path ? path : fileName.c_str();
  struct stat st;
  const bool existed = ::stat(file, &st) == 0;
  TFileReplaceResult result = ReplaceFileWith(file, text.data(), text.size(), TFileReplaceAccess::ClearReadOnly);
  // Access denied (4) speaks of an existing file's permissions; a new file the folder refuses
  // is a file that cannot be created (1).
  if (result == frDenied && !existed) return 1;
  return result == frWriteFailed ? 1 : static_cast<int>(result);
}

// ---- embedded texts ----

namespace {

std::vector<TIniResource>& Resources() {
  static std::vector<TIniResource> list;
  return list;
}

bool SameName(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

void RegisterIniResource(const char* name, const char* type, const char* data, size_t size) {
  TIniResource entry{name ? name : "", type ? type : "", data ? data : "", data ? size : 0};
  for (TIniResource& r : Resources())
    if (SameName(r.name, entry.name) && SameName(r.type, entry.type)) {
      r = entry;
      return;
    }
  Resources().push_back(entry);
}

const TIniResource* FindIniResource(const char* name, const char* type) {
  for (const TIniResource& r : Resources())
    if (SameName(r.name, name) && SameName(r.type, type)) return &r;
  return nullptr;
}

std::vector<TString> IniResourceNames(const char* type) {
  std::vector<TString> names;
  for (const TIniResource& r : Resources())
    if (SameName(r.type, type)) names.emplace_back(r.name);
  return names;
}
