#pragma once
// The arithmetic of the batch report, without a toolkit: the header values, the limit and
// the average attenuation, the module groups printed side by side (even groups left, odd
// groups right) and the fibre-type list. The report window only copies these texts into its
// labels, so every rule here is tested as a table.
#include <string>
#include <vector>

#include "app/batch/Trcbatch.h"

// The texts of the report header and summaries. Values the batch does not give keep the
// designed texts (the limit "0,220", empty titles).
struct TBatchReportHeader {
  // Mode 1: the heading is the protocol's ("Протокол " and its name) and the logo and
  // address line are hidden; mode 0 keeps the passport heading.
  bool Protocol = false;
  std::string ProtocolName;
  std::string Lmax, WaveLength, PulseWidth, OMID, OMSN;
  std::vector<std::string> Titles = std::vector<std::string>(7);  // titles 1..7
  std::string LengthNorm;                                          // title 8
  std::string Limit = "0,220";
  std::string Average;
};

// One half of a row of the fibre table: module number and colour (first row of a group
// only), fibre type, fibre number in the group, fibre colour, attenuation coefficient.
struct TBatchRowHalf {
  bool Used = false;
  std::string Module, ModuleColour, FibreType, Number, FibreColour, DbKm;
  bool operator==(const TBatchRowHalf&) const = default;
};
struct TBatchRow {
  TBatchRowHalf Left, Right;
};
struct TFibreTypeRow {
  std::string FibreType, RefractiveIndex;
};

class TBatchReport {
public:
  explicit TBatchReport(const TBatchDataList& batch);

  // Report header: the protocol title in mode 1, the first trace's settings, titles, limit,
  // average.
  void SetProtocolHeader();
  void FillHeader();
  // Mean over all entries of the third key event's attenuation (dB/km); entries without
  // a third event count as 0. 0 for an empty batch.
  static double AverageAttenuation(const TBatchDataList& batch);
  // "0.220" at 1550 nm, "0.345" at 1310 nm (the second test wins), else `designed`.
  static std::string LimitFor(const std::string& wavelengthText, const std::string& designed);
  void SortByFibreType();

  int GroupParity(int i) const;
  int NextModuleGroup(int i, int parity) const;
  int NextFibreTypeGroup(int i) const;

  // The table cursors go back to their start; every render begins with this, so a preview
  // that paints again before printing prints the same rows.
  void Restart();
  // One row of the fibre table; false when there are no more rows.
  bool QCDetail1NeedData(TBatchRow& row);
  // One row of the fibre-type list; false when there are no more rows.
  bool QCDetail2NeedData(TFibreTypeRow& row);
  // Every row from the start (Restart first).
  std::vector<TBatchRow> ModuleRows();
  std::vector<TFibreTypeRow> FibreTypeRows();

  const TBatchDataList& Batch;
  TBatchDataList ByModule;
  TBatchDataList ByFibreType;
  TBatchReportHeader Header;

  int LeftStart = 0, LeftRow = 0, RightStart = -1, RightRow = 0;
  bool LeftDone = false, RightDone = false;
  int TypeCursor = -1;
  bool FirstTypeRow = true;

private:
  bool FillHalf(int& start, int& row, bool& done, int endParity, TBatchRowHalf& out);
  // Module number and fibre type as compared: blanks trimmed at both ends, lower case.
  static std::string Key(const std::string& text);
  std::vector<int> groupOf;  // group number of each entry of ByModule
};

// The attenuation cell of an entry: the third key event's coefficient with three decimals,
// "?" without one.
std::string BatchDbKmText(const TBatchData& entry);
