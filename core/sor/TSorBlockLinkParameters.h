#pragma once
// "LnkParams": landmarks along the link, each of which may point at a key event by its
// number. The block follows the key events when the editing code inserts or deletes one.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorBlock.h"

class TSorBlockLinkParamLandmark : public TSorBlock {
public:
  TSorBlockLinkParamLandmark();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtLinkParamLandmark; }
  uint16_t GetVersion() override { return 0; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockLinkParamLandmark& other);

  int16_t LMN = 1;  // landmark number
  TString LMC;      // landmark code, two bytes in the file
  int32_t LML = 0;  // landmark location
  int16_t REN = 1;  // related key event, numbered from 1; 0 for none
  int32_t longitude = 0;
  int32_t latitude = 0;
  int16_t FCI = 0;  // fibre correction factor
  int32_t SMI = 0;  // sheath marker entering the landmark
  int32_t SML = 0;  // sheath marker leaving the landmark
  TString USML;     // units of the sheath marks, two bytes in the file
  int16_t MFDL = 0;  // mode field diameter
  TString CMT;
};

using TArraySBLPL = TArray<TSorBlockLinkParamLandmark>;

class TSorBlockLinkParameters : public TSorBlock {
public:
  TSorBlockLinkParameters();
  int IsEmpty() override { return TNL == 0; }
  int GetType() override { return sbtLinkParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockLinkParameters& other);

  // Keep REN pointing at the same events; i is the 0-based index of the key event.
  void OnEventInserted(int i);
  void OnEventDeleted(int i);
  void ClearEventLinks();

  int16_t TNL = 0;
  TArraySBLPL landmarks;

private:
  int32_t HeldCount() const;
};
