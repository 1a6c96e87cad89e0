#pragma once
// The system's own event block "XKMEvents": loss sections that the user measured between
// markers, one record each. Records carry no header; their layout grows at revision 201.
#include <cstdint>
#include <cstdio>

#include "core/sor/TArray.h"
#include "core/sor/TSorBlock.h"

// One loss section.
class TSorBlockXKMEvents1E : public TSorBlock {
public:
  TSorBlockXKMEvents1E();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtXKMEvents1E; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockXKMEvents1E& other);

  // Loss in dB; stored in 0.001 dB, truncated toward zero.
  void SetLoss(double dB);
  double GetLoss() const { return EL * 0.001; }

  int16_t EN = 1;
  int16_t EL = 0;
  TString EC;   // 6 bytes in the file
  TString LMT;  // 2 bytes in the file: "2P" or "LS"
  int32_t ML[3] = {0, 0, 0};
  TString CMT;
  uint16_t dCT = 0;  // revision 201 on: carried unchanged
  uint16_t dLT = 0;
};

using TArraySB_EE = TArray<TSorBlockXKMEvents1E>;

class TSorBlockXKMEvents : public TSorBlock {
public:
  TSorBlockXKMEvents();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtXKMEvents; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockXKMEvents& other);

  // Kept equal to the list's count by every editor; loops over the events run to TNE.
  int16_t TNE = 0;
  TArraySB_EE events;
};
