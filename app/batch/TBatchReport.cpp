/*
 * Turns a batch into the texts of a printed report: header values, a table of fibres by module and
 * a list of fibre types. The constructor copies the batch twice, one copy in batch order for the
 * module table and one sorted by fibre type, numbers the module groups and fills the header. Rows
 * are pulled one at a time through cursors kept in the object, so Restart comes before a new pass.
 * The source batch is held by reference and must outlive the report.
 */
#include "app/batch/TBatchReport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

#include "core/config/TLenUnit.h"

namespace {
std::string Format(const char* format, double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// The third key event's coefficient in dB/km, when the trace has one.
bool ThirdEventAttenuation(const TBatchData& entry, double& dbkm) {
  const TSorData* t = entry.Trace ? entry.Trace->Data : nullptr;
  if (!t || !t->KeyEvents || t->KeyEvents->events.Count() <= 2) return false;
  // Index 2 is the third event; an ACI of 350 gives 0.350 dB/km.
  dbkm = t->KeyEvents->events.Get(2)->ACI * 0.001;
  return true;
}
}  // namespace

std::string BatchDbKmText(const TBatchData& entry) {
  double dbkm = 0;
  return ThirdEventAttenuation(entry, dbkm) ? Format("%.3f", dbkm) : "?";
}

TBatchReport::TBatchReport(const TBatchDataList& batch) : Batch(batch) {
  ByModule.Assign(batch);
  ByFibreType.Assign(batch);
  // Group numbers of the module table: a new group wherever the module number changes.
  for (int i = 0; i < ByModule.Count(); ++i) {
    // Neighbours are compared: modules "1", " 1", "2", "1" get groups 0, 0, 1, 2, so a module that
    // comes back later starts a new group.
    bool same = i > 0 && Key(ByModule.GetEntry(i)->GetField(0)) == Key(ByModule.GetEntry(i - 1)->GetField(0));
    groupOf.push_back(i == 0 ? 0 : groupOf.back() + (same ? 0 : 1));
  }
  // Needs groupOf complete, as it looks up the first odd group for the right half.
  Restart();
  SetProtocolHeader();
  FillHeader();
  SortByFibreType();
}

namespace {

// a before b, letter case ignored for Latin and Cyrillic letters of code page 1251 alike.
bool FoldedLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return Cp1251ToLower(static_cast<unsigned char>(x)) < Cp1251ToLower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string TBatchReport::Key(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(' ');
  std::string key = text.substr(a, b - a + 1);
  for (char& c : key) c = static_cast<char>(Cp1251ToLower(static_cast<unsigned char>(c)));
  return key;
}

void TBatchReport::SetProtocolHeader() {
  if (Batch.GetMode() != 1) return;
  Header.Protocol = true;
  Header.ProtocolName = Batch.GetProtocol();
}

std::string TBatchReport::LimitFor(const std::string& text, const std::string& designed) {
  std::string limit = designed;
  if (text.find("15") != std::string::npos || text.find("1.5") != std::string::npos) limit = "0.220";
  // Both tests can match: "1315.0" holds "15" and "13" and ends with "0.345".
  if (text.find("13") != std::string::npos || text.find("1.3") != std::string::npos) limit = "0.345";
  return limit;
}

void TBatchReport::FillHeader() {
  const TBatchData* first = Batch.GetEntry(0);
  if (!first) return;
  const TSorData& t = *first->Trace->Data;
  TLenUnit& units = ProgramLenUnit();
  char buffer[64];
  units.FormatNiceSelf(buffer, sizeof buffer, units.ToCurrent(t.TimeToDistance(t.FxdParams->AR)));
  Header.Lmax = buffer;
  // An AW of 15500 prints as "1550.0", the text LimitFor searches below.
  Header.WaveLength = Format("%.1f", t.FxdParams->AW * 0.1);
  Header.PulseWidth = Format("%.0f", t.GetPulseWidthAt(t.FixedToTraceTime(t.FxdParams->AO)));
  Header.OMID = t.SupParams->MFID.c_str();
  Header.OMSN = t.SupParams->OMSN.c_str();
  // With fewer than eight titles the limit and the average also keep their initial texts.
  if (Batch.TitleCount() < 8) return;
  // Titles counted from 1 as the editor labels them: cable brand .. date of manufacture,
  // then the launch reel length.
  for (int i = 0; i < 7; ++i) Header.Titles[static_cast<size_t>(i)] = Batch.GetTitle(i);
  Header.LengthNorm = Batch.GetTitle(7);
  Header.Limit = LimitFor(Header.WaveLength, Header.Limit);
  Header.Average = Format("%.3f", AverageAttenuation(Batch));
}

double TBatchReport::AverageAttenuation(const TBatchDataList& batch) {
  if (batch.Count() == 0) return 0;
  double sum = 0;
  for (const auto& e : batch.GetEntries()) {
    double dbkm = 0;
    if (ThirdEventAttenuation(*e, dbkm)) sum += dbkm;
  }
  // Divides by the full count: 0.200 and an entry without a third event average 0.100.
  return sum / batch.Count();
}

void TBatchReport::SortByFibreType() {
  // The entries are owned by the list; sort a copy of the order and swap them into place.
  std::vector<int> order(static_cast<size_t>(ByFibreType.Count()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so fibres of equal type keep their batch order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return FoldedLess(ByFibreType.GetEntry(a)->GetField(2), ByFibreType.GetEntry(b)->GetField(2));
  });
  TBatchDataList sorted;
  for (int i : order) {
    auto* copy = new TBatchData();
    copy->Assign(*ByFibreType.GetEntry(i));
    sorted.Add(copy);
  }
  ByFibreType.Assign(sorted);
  RightStart = NextModuleGroup(0, 1);
}

int TBatchReport::GroupParity(int i) const {
  if (i < 0 || i >= ByModule.Count()) return -1;
  return groupOf[static_cast<size_t>(i)] % 2;
}

// Finds the first row of the next group with the given parity after the group holding row i, or
// -1. Parities alternate from group to group, so two tries are enough. With groups 0, 0, 1, 2 and
// parity 0, row 0 first reaches row 2 (odd), then returns row 3. A negative i stands before the
// table: parity 0 gives row 0, parity 1 searches on from row 0.
int TBatchReport::NextModuleGroup(int i, int parity) const {
  const int count = ByModule.Count();
  if (i >= count) return -1;
  if (i < 0) {
    if (parity == 0) return count > 0 ? 0 : -1;
    i = 0;
  }
  for (int tries = 0; tries < 2; ++tries) {
    int j = i + 1;
    while (j < count && groupOf[static_cast<size_t>(j)] == groupOf[static_cast<size_t>(i)]) ++j;
    if (j >= count) return -1;
    if (GroupParity(j) == parity) return j;
    i = j;
  }
  return -1;
}

// Relies on the sort to bring equal types together. A negative i looks for the first entry with a
// type text; later steps stop where the key changes.
int TBatchReport::NextFibreTypeGroup(int i) const {
  const int count = ByFibreType.Count();
  if (i >= count) return -1;
  if (i < 0) {
    for (int j = 0; j < count; ++j)
      if (!Key(ByFibreType.GetEntry(j)->GetField(2)).empty()) return j;
    return -1;
  }
  std::string key = Key(ByFibreType.GetEntry(i)->GetField(2));
  for (int j = i + 1; j < count; ++j)
    if (Key(ByFibreType.GetEntry(j)->GetField(2)) != key) return j;
  return -1;
}

void TBatchReport::Restart() {
  LeftStart = 0;
  LeftRow = 0;
  RightStart = NextModuleGroup(0, 1);
  RightRow = 0;
  LeftDone = RightDone = false;
  TypeCursor = -1;
  FirstTypeRow = true;
}

bool TBatchReport::FillHalf(int& start, int& row, bool& done, int endParity, TBatchRowHalf& out) {
  out = TBatchRowHalf();
  const int e = start + row;
  // The half ends where the next group of the other side begins. Searching from start - 1 steps
  // over this half's own group, whose parity differs from endParity; when no further group exists,
  // the count test ends the half.
  if (start < 0 || e == NextModuleGroup(start - 1, endParity) || e >= ByModule.Count()) {
    done = true;
    return false;
  }
  const TBatchData& entry = *ByModule.GetEntry(e);
  out.Used = true;
  if (row == 0) {
    out.Module = entry.GetField(0);
    out.ModuleColour = entry.GetField(1);
  }
  out.FibreType = entry.GetField(2);
  out.FibreColour = entry.GetField(3);
  out.DbKm = BatchDbKmText(entry);
  out.Number = std::to_string(row + 1);
  ++row;
  return true;
}

bool TBatchReport::QCDetail1NeedData(TBatchRow& row) {
  const int count = ByModule.Count();
  // Each pass either prints a row or moves both cursors past their groups, so the passes
  // are bounded by the number of groups.
  for (int pass = 0; pass <= count + 1; ++pass) {
    bool left = FillHalf(LeftStart, LeftRow, LeftDone, 1, row.Left);
    bool right = FillHalf(RightStart, RightRow, RightDone, 0, row.Right);
    if (left || right) return true;
    // Both groups are finished, so each side moves past its own. With groups 0, 0, 1, 2 the left
    // goes from row 0 to row 3 and the right runs out, giving the pairs (0, 2), (1, none), (3,
    // none).
    int leftPos = LeftStart < 0 ? count : LeftStart + LeftRow;
    int rightPos = RightStart < 0 ? count : RightStart + RightRow;
    LeftRow = RightRow = 0;
    LeftDone = RightDone = false;
    LeftStart = NextModuleGroup(leftPos, 0);
    RightStart = NextModuleGroup(rightPos, 1);
    if (LeftStart < 0 && RightStart < 0) return false;
  }
  return false;
}

bool TBatchReport::QCDetail2NeedData(TFibreTypeRow& row) {
  row = TFibreTypeRow();
  TypeCursor = NextFibreTypeGroup(TypeCursor);
  if (TypeCursor < 0) {
    // A batch without fibre types still yields one blank row; after that, or after the last type,
    // the answer is false.
    bool first = FirstTypeRow;
    FirstTypeRow = false;
    return first;
  }
  const TBatchData& entry = *ByFibreType.GetEntry(TypeCursor);
  row.FibreType = entry.GetField(2);
  // A GI of 146800 prints as "1.46800".
  row.RefractiveIndex = Format("%.5f", entry.Trace->Data->FxdParams->GI * 1e-5);
  FirstTypeRow = false;
  return true;
}

std::vector<TBatchRow> TBatchReport::ModuleRows() {
  // Resets the cursors of both tables, so a fibre-type pass in progress starts over too.
  Restart();
  std::vector<TBatchRow> rows;
  TBatchRow row;
  while (QCDetail1NeedData(row)) rows.push_back(row);
  return rows;
}

std::vector<TFibreTypeRow> TBatchReport::FibreTypeRows() {
  Restart();
  std::vector<TFibreTypeRow> rows;
  TFibreTypeRow row;
  while (QCDetail2NeedData(row)) rows.push_back(row);
  return rows;
}
