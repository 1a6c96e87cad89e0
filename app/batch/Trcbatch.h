#pragma once
// The batch: traces collected to be reported together (a cable passport or a test protocol),
// each with a few fibre data texts, plus the title texts of the report header. The list is
// stored in ".rfl" files (INI text). No toolkit: the batch editor, the report and the fuzzer
// use the same code.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trace/TTrc.h"

using TBatchTexts = std::vector<std::string>;

// One entry: an owned copy of a trace and its fibre data texts (module number, module colour,
// fibre type, fibre colour by default).
class TBatchData {
public:
  TBatchData();
  ~TBatchData();
  TBatchData(const TBatchData&) = delete;
  TBatchData& operator=(const TBatchData&) = delete;

  // Copies the trace document; analyse: runs Analyse on the copy.
  void SetTrace(const TTrc& trace, bool analyse);
  // The analysis module's service 2 on the entry's trace (through the hook below).
  void Analyse();
  // Copies the texts; without a list, four empty texts.
  void SetFields(const TBatchTexts* texts);
  void ClearFields() { Fields.clear(); }
  int FieldCount() const { return static_cast<int>(Fields.size()); }
  const TBatchTexts& GetFields() const { return Fields; }
  // Field i, or an empty text when there is none.
  std::string GetField(int i) const;
  // The other's fields, then a copy of its trace without analysis.
  void Assign(const TBatchData& other);

  TTrc* Trace = nullptr;  // owned
  TBatchTexts Fields;

  // How an entry is analysed: the program binds the analysis module (service 2, argument 0,
  // no thresholds); tests count the calls. Unset: nothing runs.
  static std::function<void(TSorData*)> AnalyseHook;
};

class TBatchDataList {
public:
  static constexpr int kDefaultTitles = 8;
  // Counts read from a file are held to this, before any loop or allocation.
  static constexpr int kMaxCount = 10000;

  TBatchDataList();
  ~TBatchDataList();
  TBatchDataList(const TBatchDataList&) = delete;
  TBatchDataList& operator=(const TBatchDataList&) = delete;

  // The other's entries (copies); titles, mode and protocol stay.
  void Assign(const TBatchDataList& other);

  void AddTitle(const std::string& text) { Titles.push_back(text); }
  std::string GetTitle(int i) const;
  int TitleCount() const { return static_cast<int>(Titles.size()); }
  void ClearTitles() { Titles.clear(); }
  void SetTitle(int i, const std::string& text);

  // Takes ownership.
  void Add(TBatchData* entry);
  TBatchData* GetEntry(int i) const;
  const std::vector<std::unique_ptr<TBatchData>>& GetEntries() const { return Entries; }
  int Count() const { return static_cast<int>(Entries.size()); }
  void Exchange(int i, int j);
  void Delete(int i);
  void ClearEntries() { Entries.clear(); }
  void Clear();

  uint8_t GetMode() const { return Mode; }
  void SetMode(uint8_t mode) { Mode = mode; }
  const std::string& GetProtocol() const { return Protocol; }
  void SetProtocol(const std::string& text) { Protocol = text; }

  // ".rfl" is appended when the name does not hold it. 0 written; otherwise the INI save's
  // error code, and the old file is left as it was.
  int SaveToFile(const std::string& fileName, bool savePaths) const;
  // The name SaveToFile writes under.
  static std::string RflName(const std::string& fileName);
  // Replaces the list by the file's. Entries whose trace file is missing or unreadable are
  // skipped; every loaded entry is analysed once.
  void LoadFromFile(const std::string& fileName);
  // Parses an .rfl text; traces are looked up beside `folder` when given by name only.
  void LoadFromText(const char* text, size_t length, const std::string& folder);

  TBatchTexts Titles;

private:
  void LoadFrom(class TIni& ini, const std::string& folder);

  std::vector<std::unique_ptr<TBatchData>> Entries;
  uint8_t Mode = 0;
  std::string Protocol;
};

// The largest file a trace can be read from: what a trace stream's 32-bit positions address.
constexpr long long kMaxTraceFileBytes = 0x7FFFFFFF;

// Reads a trace file as SOR into trace; true when it read without error. Never throws.
// Only the Map and the blocks it lists are read, not what a file holds after them; a file
// that is no regular file is refused at once, one larger than kMaxTraceFileBytes before
// anything is read (and logged as such).
bool ReadBatchTrace(const std::string& path, TTrc& trace);

// The preference that decides how traces reach the batch.
enum TAdd2BatchMode { abmAutomatic = 1103, abmButton = 1104, abmButtonData = 1105 };

// What starts an add: a trace window receiving a trace, or its add-to-batch command.
enum class TBatchAddTrigger { TraceReceived, AddCommand };

// One add by the preference: 1103 adds on TraceReceived once per window (batchAdded);
// 1104 and 1105 add on AddCommand, 1105 asking for the fibre data first (askData fills four
// texts and answers false for Cancel, which adds nothing). The command marks the window as
// added in every mode. Returns true when an entry was added.
bool AddToBatchByMode(TBatchDataList& list, int mode, TBatchAddTrigger trigger, const TTrc& trace, int& batchAdded,
                      const std::function<bool(TBatchTexts&)>& askData);
// The main window's add: a new entry with a copy of the trace, analysed, and the texts (four
// empty ones without), appended.
void AddToBatch(TBatchDataList& list, const TTrc& trace, const TBatchTexts* texts);
// The main window's add-all: every trace given, in the order given, with four empty fields,
// without analysis.
void AddAllToBatch(TBatchDataList& list, const std::vector<const TTrc*>& traces);
