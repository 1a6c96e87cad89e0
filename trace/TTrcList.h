#pragma once
// The traces of one trace window: at most eight, trace 0 the window's own (main) trace and
// the others compared with it. Each trace takes its pen colour from one program-wide table,
// and the window's common plot range comes from trace 0.
//
// Units: X in 0.0001 km (km x 10000), Y in 0.001 dB (dB x 1000); conversions truncate.
#include <cstdint>
#include <vector>

#include "trace/TTrc.h"

// The pen colours handed out to traces, shared by every window (0x00BBGGRR). Deleting a trace
// from any list rotates it, so its order is state of the running program.
extern int32_t TrcColors[8];

class TTrcList {
public:
  static constexpr int kMaxTraces = 8;

  TTrcList() = default;
  ~TTrcList();
  TTrcList(const TTrcList&) = delete;
  TTrcList& operator=(const TTrcList&) = delete;

  bool CanAdd() const { return GetCount() < kMaxTraces; }
  // 1 when trc was appended (the list owns it from then on); 0 when the list is full or trc
  // is null, and the caller keeps the trace.
  int Add(TTrc* trc);
  // Inserts at position (clamped to the list) with the first colour no trace here uses.
  // Refuses like Add when the list is full.
  int Insert(TTrc* trc, int position);
  // Deletes trace i with its data; nothing for trace 0 or an index outside the list.
  void Delete(int i);
  void UpdateRanges(bool first);

  // Null for an index outside the list.
  TTrc* GetTrace(int n) const;
  TSorData* GetSorData(int n) const;
  TTrc* GetActive() const { return GetTrace(Active); }
  TSorData* GetActiveSorData() const { return GetSorData(Active); }
  int GetCount() const { return static_cast<int>(Items.size()); }
  int CountOwn() const;
  // The n-th trace that is not a compared copy; trace 0 when there is none.
  TTrc* GetOwn(int n) const;
  // Index of the first trace whose file name equals name without regard to letter case; -1.
  int IndexOfFile(const char* name) const;

  std::vector<TTrc*> Items;  // owned
  int32_t Active = 0;
  int32_t XMin = 0;
  int32_t XMax = 1;
  int32_t YMin = 0;
  int32_t YMax = 1;
};
