#pragma once
// "GenParams": what the trace is of: cable, fibre, locations, wavelength, operator, comment.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorBlock.h"

class TSorBlockGeneralParameters : public TSorBlock {
public:
  TSorBlockGeneralParameters();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtGeneralParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockGeneralParameters& other);

  TString LC;   // language code, two bytes in the file
  TString CID;  // cable id
  TString FID;  // fibre id
  int16_t FT = 652;  // fibre type (revision 2 on)
  int16_t NW = 1310;  // nominal wavelength, nm
  TString OL;   // originating location
  TString TL;   // terminating location
  TString CCD;  // cable code
  TString CDF;  // current data flag, two bytes in the file
  int32_t UO = 0;  // user offset, time units: taken from every point's time, so 0 is the launch connector
  int32_t UOD = 0;  // user offset distance (revision 2 on)
  TString OP;   // operator
  TString CMT;  // comment
};
