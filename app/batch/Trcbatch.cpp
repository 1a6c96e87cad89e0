/*
 * Collects traces with their fibre texts and the report titles, and stores the collection as INI
 * text. An entry owns a copy of its trace, and the list owns its entries. Saving writes trace file
 * names and texts, not the traces, so loading reads the trace files again, analyses them and drops
 * entries whose file fails. Analysis goes through one static hook shared by all entries. Single
 * adds from the windows pass through AddToBatchByMode, which decides from the preference, the
 * trigger and the window's flag.
 */
#include "app/batch/Trcbatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/config/TIni.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorBlock.h"
#include "core/sor/TSorFile.h"

std::function<void(TSorData*)> TBatchData::AnalyseHook;

namespace {
// Fibre data texts per entry read from a file: more would only be a broken or hostile file.
constexpr int kMaxFields = 256;

int Clamp(int n, int hi) { return std::clamp(n, 0, hi); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing slash, so "/data/a.rfl" gives "/data/" and a bare trace name can be appended
// directly. Without a slash the result is empty and the name is taken relative to the working
// directory.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

// ---- TBatchData ----

TBatchData::TBatchData() : Trace(new TTrc()) {}

TBatchData::~TBatchData() { delete Trace; }

void TBatchData::SetTrace(const TTrc& trace, bool analyse) {
  Trace->Assign(trace);
  if (analyse) Analyse();
}

void TBatchData::Analyse() {
  if (AnalyseHook) AnalyseHook(Trace->Data);
}

void TBatchData::SetFields(const TBatchTexts* texts) {
  Fields.clear();
  if (texts) Fields = *texts;
  else Fields.assign(4, std::string());
}

std::string TBatchData::GetField(int i) const {
  return i >= 0 && i < FieldCount() ? Fields[static_cast<size_t>(i)] : std::string();
}

void TBatchData::Assign(const TBatchData& other) {
  SetFields(&other.Fields);
  SetTrace(*other.Trace, false);
}

// ---- TBatchDataList ----

TBatchDataList::TBatchDataList() : Titles(kDefaultTitles) {}

TBatchDataList::~TBatchDataList() = default;

void TBatchDataList::Assign(const TBatchDataList& other) {
  // Clearing Entries below would destroy the source if both were the same list.
  if (&other == this) return;
  Entries.clear();
  for (const auto& e : other.Entries) {
    auto copy = std::make_unique<TBatchData>();
    copy->Assign(*e);
    Entries.push_back(std::move(copy));
  }
}

std::string TBatchDataList::GetTitle(int i) const {
  return i >= 0 && i < TitleCount() ? Titles[static_cast<size_t>(i)] : std::string();
}

void TBatchDataList::SetTitle(int i, const std::string& text) {
  if (i < 0 || i >= kMaxCount) return;
  // Fills a gap with empty titles: index 9 on eight titles makes ten, with title 8 empty.
  if (i >= TitleCount()) Titles.resize(static_cast<size_t>(i) + 1);
  Titles[static_cast<size_t>(i)] = text;
}

void TBatchDataList::Add(TBatchData* entry) {
  if (entry) Entries.emplace_back(entry);
}

TBatchData* TBatchDataList::GetEntry(int i) const {
  return i >= 0 && i < Count() ? Entries[static_cast<size_t>(i)].get() : nullptr;
}

void TBatchDataList::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count()) return;
  // The owning pointers are swapped, so plain pointers to the two entries stay valid.
  std::swap(Entries[static_cast<size_t>(i)], Entries[static_cast<size_t>(j)]);
}

void TBatchDataList::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  Entries.erase(Entries.begin() + i);
}

void TBatchDataList::Clear() {
  // Leaves no titles rather than the default eight, because LoadFrom appends to the emptied lists.
  Titles.clear();
  Entries.clear();
}

std::string TBatchDataList::RflName(const std::string& fileName) {
  return fileName.find(".rfl") == std::string::npos ? fileName + ".rfl" : fileName;
}

int TBatchDataList::SaveToFile(const std::string& fileName, bool savePaths) const {
  std::string name = RflName(fileName);
  TIni ini(name.c_str());
  ini.WriteInteger("REPORT", "Mode", Mode);
  ini.WriteString("REPORT", "Protocol", Protocol.c_str());
  ini.WriteInteger("TITLE", "TitleCount", TitleCount());
  for (int i = 0; i < TitleCount(); ++i)
    ini.WriteString("TITLE", std::to_string(i).c_str(), Titles[static_cast<size_t>(i)].c_str());
  ini.WriteInteger("MAIN", "Count", Count());
  // The first entry's field count is stored for the whole list, and loading reads that many texts
  // per entry, so entries are expected to have equal counts.
  ini.WriteInteger("MAIN", "AddFieldCount", Entries.empty() ? 0 : Entries[0]->FieldCount());
  for (int j = 0; j < Count(); ++j) {
    const TBatchData& e = *Entries[static_cast<size_t>(j)];
    std::string path = e.Trace->FileName.c_str();
    if (!savePaths) path = BaseName(path);
    // Entry 2 has its trace file under key "2" and its texts under "2_0", "2_1" and so on.
    std::string key = std::to_string(j);
    ini.WriteString("MAIN", key.c_str(), path.c_str());
    for (int f = 0; f < e.FieldCount(); ++f)
      ini.WriteString("MAIN", (key + "_" + std::to_string(f)).c_str(), e.Fields[static_cast<size_t>(f)].c_str());
  }
  return ini.Save();
}

void TBatchDataList::LoadFromFile(const std::string& fileName) {
  TIni ini(fileName.c_str());
  Clear();
  ini.Load();  // a missing or unreadable file reads as empty
  LoadFrom(ini, FolderOf(fileName));
}

void TBatchDataList::LoadFromText(const char* text, size_t length, const std::string& folder) {
  TIni ini("");
  Clear();
  ini.ParseText(text, length);
  LoadFrom(ini, folder);
}

void TBatchDataList::LoadFrom(TIni& ini, const std::string& folder) {
  TIniSection* report = ini.GetSection("REPORT");
  TIniSection* title = ini.GetSection("TITLE");
  TIniSection* main = ini.GetSection("MAIN");
  Mode = static_cast<uint8_t>(report->ReadInteger("Mode", 0, 0));
  Protocol = report->ReadString("Protocol", "").c_str();
  // A count of -5 becomes 0 and one of 20000 becomes 10000.
  int n = Clamp(title->ReadInteger("TitleCount", kDefaultTitles, 0), kMaxCount);
  for (int i = 0; i < n; ++i) Titles.push_back(title->ReadString(std::to_string(i).c_str(), "").c_str());
  int m = Clamp(main->ReadInteger("Count", 1, 0), kMaxCount);
  int k = Clamp(main->ReadInteger("AddFieldCount", 1, 0), kMaxFields);
  // Skipped entries leave no hole: if the trace file for key 1 is missing, key 2 becomes entry 1.
  for (int j = 0; j < m; ++j) {
    std::string key = std::to_string(j);
    std::string path = main->ReadString(key.c_str(), "").c_str();
    if (path.empty()) continue;
    if (path.find_first_of("/\\") == std::string::npos) path = folder + path;
    if (!FileExists(path)) continue;
    auto entry = std::make_unique<TBatchData>();
    TTrc trace(path.c_str());
    if (!ReadBatchTrace(path, trace)) continue;
    // An exception from the copy or the analysis hook drops this entry, and loading goes on with
    // the next.
    try {
      entry->SetTrace(trace, true);
    } catch (...) {
      continue;
    }
    TBatchTexts fields;
    for (int f = 0; f < k; ++f) fields.push_back(main->ReadString((key + "_" + std::to_string(f)).c_str(), "").c_str());
    entry->SetFields(&fields);
    Entries.push_back(std::move(entry));
  }
}

namespace {

// Up to `n` bytes from offset 0 of the file (fewer when it ends first); false on a read error.
bool ReadHead(int fd, std::vector<uint8_t>& bytes, size_t n) {
  bytes.resize(n);
  size_t got = 0;
  // pread may deliver fewer bytes than asked, so reading goes on until n bytes or the end of the
  // file; an interrupted call is repeated.
  while (got < n) {
    ssize_t k = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;
    got += static_cast<size_t>(k);
  }
  bytes.resize(got);
  return true;
}

// The bytes of the trace a file holds: its Map and the blocks the Map lists, never what lies
// after them. The Map is read from a head of the file that grows until the Map fits.
bool ReadTraceBytes(int fd, size_t fileSize, std::vector<uint8_t>& bytes) {
  // A file of 100 KB is tried with 64 KB, then whole; a larger one with 64 KB, 256 KB, 1 MB and so
  // on up to its size. The stream and the Map are rebuilt in each pass because ReadHead refills
  // the buffer the stream borrows.
  for (size_t head = std::min<size_t>(fileSize, 64 * 1024);; head = std::min(fileSize, head * 4)) {
    if (!ReadHead(fd, bytes, head)) return false;
    TSorFile stream(nullptr, "m");
    stream.BorrowBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    TSorBlockMap map;
    map.Read(stream, 209);
    if (stream.error == TSorFile::ErrNone) {
      // Summed in 64 bits, as block sizes taken from the file can add up beyond 32 bits. The Map's
      // own size is added apart from the listed blocks, and the loop stops at the entries really
      // read even if NB claims more.
      uint64_t end = map.size > 0 ? static_cast<uint64_t>(map.size) : 0;
      const int32_t listed = std::min<int32_t>(map.NB - 1, map.entries.Count());
      for (int32_t i = 0; i < listed; ++i)
        if (map.entries.Get(i)->blockSize > 0) end += static_cast<uint64_t>(map.entries.Get(i)->blockSize);
      // Sizes that claim more than the file holds are cut to its length.
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(end, fileSize));
      // Shrinks the buffer when the head already covers the blocks, else reads again from the
      // start up to the wanted length.
      return wanted <= bytes.size() ? (bytes.resize(wanted), true) : ReadHead(fd, bytes, wanted);
    }
    if (head >= fileSize) return true;  // the whole file, and its Map does not read: the reader says why
  }
}

}  // namespace

bool ReadBatchTrace(const std::string& path, TTrc& trace) {
  try {
    // Opened without waiting, so a pipe named like a trace is refused at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    std::vector<uint8_t> bytes;
    // Checks the opened descriptor, so the file tested is the one read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > kMaxTraceFileBytes) {
      ok = false;
      if (g_Log) g_Log->Error('F', "file larger than any trace can be:", path.c_str());
    }
    ok = ok && ReadTraceBytes(fd, static_cast<size_t>(st.st_size), bytes);
    ::close(fd);
    if (!ok) return false;
    TSorFile stream(nullptr, "m");
    // The stream borrows the buffer, so `bytes` must live until Read has finished.
    stream.BorrowBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    trace.Data->Read(stream);
    return stream.error == TSorFile::ErrNone;
  } catch (...) {
    return false;
  }
}

// ---- adding ----

void AddToBatch(TBatchDataList& list, const TTrc& trace, const TBatchTexts* texts) {
  // Held by unique_ptr until the last step, so an exception in the copy or the analysis leaves the
  // list unchanged.
  auto entry = std::make_unique<TBatchData>();
  entry->SetTrace(trace, true);
  entry->SetFields(texts);
  list.Add(entry.release());
}

void AddAllToBatch(TBatchDataList& list, const std::vector<const TTrc*>& traces) {
  for (const TTrc* t : traces) {
    if (!t) continue;
    auto entry = std::make_unique<TBatchData>();
    entry->SetTrace(*t, false);
    entry->SetFields(nullptr);
    list.Add(entry.release());
  }
}

bool AddToBatchByMode(TBatchDataList& list, int mode, TBatchAddTrigger trigger, const TTrc& trace, int& batchAdded,
                      const std::function<bool(TBatchTexts&)>& askData) {
  if (trigger == TBatchAddTrigger::TraceReceived) {
    // batchAdded is the window's flag: once it is set, further traces received there are not
    // added.
    if (mode != abmAutomatic || batchAdded != 0) return false;
    AddToBatch(list, trace, nullptr);
    batchAdded = 1;
    return true;
  }
  if (mode != abmButton && mode != abmButtonData) return false;  // 1103: the command does nothing
  bool added = false;
  if (mode == abmButton) {
    AddToBatch(list, trace, nullptr);
    added = true;
  } else if (mode == abmButtonData) {
    TBatchTexts texts(4);
    if (askData && askData(texts)) {
      AddToBatch(list, trace, &texts);
      added = true;
    }
  }
  // Set in both button modes even after Cancel, so a later TraceReceived in mode 1103 adds nothing
  // for this window.
  batchAdded = 1;
  return added;
}
