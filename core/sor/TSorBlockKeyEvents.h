#pragma once
// "KeyEvents": the key events of the trace and the end-to-end loss and optical return loss
// summary. TNKE is the number of events; the editing code keeps it equal to the list's count.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorBlock.h"

// One key event. Its file layout depends on the revision, which the block sets before
// every read and write.
class TSorBlockKeyEvents1E : public TSorBlock {
public:
  TSorBlockKeyEvents1E();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtKeyEvents1E; }
  uint16_t GetVersion() override { return 0; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockKeyEvents1E& other);

  // Values in dB (dB/km for the attenuation); the setters truncate toward zero.
  double GetAttenuation() const { return ACI * 0.001; }
  void SetAttenuation(double x);
  double GetLoss() const { return EL * 0.001; }
  void SetLoss(double x);
  double GetReflectance() const { return ER * 0.001; }
  void SetReflectance(double x);
  // True for the end types: 'E', 'D' or 'O' as the second character of the code.
  bool IsEndCode() const;

  int16_t ACI = 0;  // attenuation before the event, 0.001 dB/km
  int16_t EL = 0;   // event loss, 0.001 dB
  int32_t ER = 0;   // event reflectance, 0.001 dB
  int16_t EN = 1;   // event number, from 1
  int32_t EPT = 0;  // event propagation time, time units
  TString EC;       // event code, six bytes in the file
  TString LMT;      // loss measurement technique, two bytes in the file
  int32_t ML[5] = {0, 0, 0, 0, 0};  // marker locations (revision 2 on)
  TString CMT;
};

using TArraySBKEE = TArray<TSorBlockKeyEvents1E>;

class TSorBlockKeyEvents : public TSorBlock {
public:
  TSorBlockKeyEvents();
  int IsEmpty() override { return 0; }  // written even without events
  int GetType() override { return sbtKeyEvents; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockKeyEvents& other);

  double GetEndToEndLoss() const { return EEL * 0.001; }
  void SetEndToEndLoss(double x);
  double GetOpticalReturnLoss() const { return ORL * 0.001; }
  void SetOpticalReturnLoss(double x);

  // EN := 1, 2, ... in list order.
  void Renumber();
  // Called by the editing code after it changed the list.
  void AfterInsert() { Renumber(); }
  void AfterDelete() { Renumber(); }
  void AfterClear() {}

  int32_t EEL = 0;  // end-to-end loss, 0.001 dB
  uint16_t ORL = 0;  // optical return loss, 0.001 dB
  int16_t TNKE = 0;
  TArraySBKEE events;
  int32_t ELMP1 = 0;
  int32_t ELMP2 = 0;
  int32_t RLMP1 = 0;
  int32_t RLMP2 = 0;

private:
  // Events both counted by TNKE and held by the list.
  int32_t HeldCount() const;
};
