#pragma once
// INI documents held wholly in memory. Every settings file of the program goes through
// TIni: comments and every key are kept, read or not, so saving writes back what the
// program did not touch. Names are compared exactly (with case) and blanks are not trimmed.
// Names and values given through the operations below are texts from outside: a CR or LF in
// them, and an '=' or a leading '[' in a key name, are kept as blanks, so that no text can
// add a line, a key or a section to the file; lookups find such a text under that name too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/sor/TArray.h"
#include "core/text/TString.h"

// One line of a section: "name=value", a bare "name", or a comment.
class TIniKey {
public:
  // Splits the line at its first '='; a line without '=' is a bare key.
  explicit TIniKey(const char* line);
  TIniKey(const char* line, int32_t length);
  // value null: a bare key. Name and value are cleaned as texts from outside.
  TIniKey(const char* name, const char* value);
  TIniKey(const TIniKey& other) = default;
  TIniKey& operator=(const TIniKey& other) = default;

  const TString& Name() const { return name; }
  bool HasValue() const { return value.has_value(); }
  // The stored value; the empty text for a bare key.
  const TString& Value() const;

  // The value when present and not empty, else the default.
  TString GetValue(const char* def) const;
  // null makes the key bare. CR and LF are kept as blanks.
  void SetValue(const char* text);
  void SetValue(const TString& text);

  int32_t GetInteger(int32_t def) const;
  void SetInteger(int32_t n);
  double GetDouble(double def) const;
  void SetDouble(double x);

  // Number texts of the settings files, always in the C locale whatever the process's
  // locale: "%d" and "%lg" as the files have always held them.
  static bool ParseInteger(const char* text, int32_t& out);  // as a "%d" scan
  static bool ParseDouble(const char* text, double& out);    // as a "%lg" scan
  static TString FormatInteger(int32_t n);                   // "%d"
  static TString FormatDouble(double x);                     // "%lg"

private:
  TString name;
  std::optional<TString> value;
};

using TArrayIniKeys = TArray<TIniKey>;

class TIni;

// The lines of one section, in file order. The unnamed section (empty name) holds the
// lines before the first header.
class TIniSection {
public:
  explicit TIniSection(const char* name);
  TIniSection(const char* name, int32_t length);
  TIniSection(const TIniSection& other);
  TIniSection& operator=(const TIniSection&) = delete;
  ~TIniSection();

  const TString& Name() const { return name; }
  const TArrayIniKeys& Keys() const { return keys; }
  int32_t KeyCount() const { return keys.Count(); }

  // The first key of exactly that name (index set when asked), or null.
  TIniKey* FindKey(const char* name, int32_t* index = nullptr) const;
  // The loaders' entry: comments are always appended; a key already present takes the
  // line's value (the later line wins) and keeps its first position.
  TIniKey* AddLine(const char* line);
  TIniKey* AddLine(const char* line, int32_t length);
  // A comment name (';' or '#') is appended; an existing key takes the value; otherwise a
  // new key is appended. value null: a bare key.
  TIniKey* AddKey(const char* name, const char* value);
  // The existing key, or a new bare key appended at the end.
  TIniKey* GetKey(const char* name);

  // A missing key is added as a bare key, which a later save writes as a bare line.
  TString ReadString(const char* name, const char* def);
  void WriteString(const char* name, const char* value);
  // create 0: a missing key gives the default without adding anything.
  int32_t ReadInteger(const char* name, int32_t def, int create = 1);
  void WriteInteger(const char* name, int32_t n);
  double ReadDouble(const char* name, double def);
  void WriteDouble(const char* name, double x);

private:
  friend class TIni;
  TIniKey* Take(const char* line, int32_t length);
  TIniKey* TakeKey(const char* name, const char* value, bool hasValue);
  void Append(TIniKey* key);
  void Flush();

  TString name;
  TArrayIniKeys keys;
  // New keys wait here until Flush moves them into keys in one step, so that loading a
  // long section costs linear time (the array grows one slot per Add).
  std::vector<TIniKey*> pending;
  // The first key of each name, for FindKey; keys are never removed, so pointers stay valid.
  std::unordered_map<std::string, TIniKey*> byName;
};

using TArrayIniSections = TArray<TIniSection>;

// Thrown by TIni::LoadFromResource when this binary carries no text of that name and type.
class EResNotFound : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TIni {
public:
  explicit TIni(const char* fileName);
  TIni(const TIni&) = delete;
  TIni& operator=(const TIni&) = delete;

  const TString& FileName() const { return fileName; }
  const TArrayIniSections& Sections() const { return sections; }

  TIniSection* FindSection(const char* name, int32_t* index = nullptr) const;
  // The existing section, or a new empty one at the end (the unnamed section goes first,
  // where a reader will find it again).
  TIniSection* GetSection(const char* name);
  TIniSection* AddSection(const char* name) { return GetSection(name); }
  TIniKey* AddKey(const char* section, const char* name, const char* value);

  TString ReadString(const char* section, const char* key, const char* def);
  void WriteString(const char* section, const char* key, const char* value);
  int32_t ReadInteger(const char* section, const char* key, int32_t def);
  void WriteInteger(const char* section, const char* key, int32_t n);
  double ReadDouble(const char* section, const char* key, double def);
  void WriteDouble(const char* section, const char* key, double x);

  // Reads the file at path (null: the document's own file name). True when it cannot be
  // read, leaving the document as it was; false when its content replaced the document's.
  bool Load(const char* path = nullptr);
  // Replaces the content by an embedded text of this binary (see RegisterIniResource).
  // module is accepted for the callers' sake: each binary carries its own texts.
  // Throws EResNotFound when there is none. Returns 0.
  int LoadFromResource(const void* module, const char* name, const char* type);
  // Replaces the content by a text whose lines end with CR LF (or LF), as instruments send.
  void ParseText(const char* text);
  void ParseText(const char* text, size_t length);

  // Writes the document to path (null: its own file name) through a temporary file beside
  // it that then replaces it, so a failed save leaves the old file whole.
  // 0 written, 1 the file cannot be created (a new file in a folder the user may not write
  // included) or written, 4 the existing file's permissions cannot be changed (access denied).
  int Save(const char* path = nullptr) const;
  // The text Save writes.
  std::string SaveText() const;

  // When set, sections without keys are saved too.
  uint8_t writeEmptySections = 0;

  // Settings files are small; a larger file is refused by Load rather than read whole.
  static constexpr size_t kMaxFileSize = 8u << 20;

private:
  enum class LineEnds { One, All };
  void Parse(const char* text, size_t length, LineEnds ends);

  TString fileName;
  TArrayIniSections sections;
  std::unordered_map<std::string, TIniSection*> byName;
};

// Loads the document a writer changes some keys of and saves, so that everything else in the
// file survives. True when the writer may go on: the file loaded, or there is no file yet
// (the first save creates it). False when something is there that cannot be read (no read
// permission, a folder, a file larger than a settings file may be): saving would replace
// what it holds with the writer's few keys. Every settings writer that keeps the rest of its
// file goes through here.
bool LoadForWriting(TIni& ini);
// The save result of a writer that LoadForWriting stopped: 4 (no permission) when the user may
// not read the file, which is then not the user's to write either; 1 for anything else there
// (a folder, a file larger than a settings file may be).
int UnreadableSaveResult(const TIni& ini);

// Texts compiled into a binary, found by name and type (the language resources of type
// "RESLANG"). Each binary, the program and every module, has its own list; a deliverable
// registers its texts at start, for example with a static TIniResourceRegistrar.
// Names and types are compared without regard to case, as resource names always were.
struct TIniResource {
  const char* name;
  const char* type;
  const char* data;
  size_t size;
};
// A later text of the same name and type replaces the earlier. The strings must outlive
// the registration (string literals do).
void RegisterIniResource(const char* name, const char* type, const char* data, size_t size);
const TIniResource* FindIniResource(const char* name, const char* type);
// The names of the registered texts of a type, in registration order.
std::vector<TString> IniResourceNames(const char* type);

struct TIniResourceRegistrar {
  TIniResourceRegistrar(const char* name, const char* type, const char* data, size_t size) {
    RegisterIniResource(name, type, data, size);
  }
};
