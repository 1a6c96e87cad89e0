#pragma once
// "SupParams": who made the instrument and its software.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorBlock.h"

class TSorBlockSupplierParameters : public TSorBlock {
public:
  TSorBlockSupplierParameters();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtSupplierParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockSupplierParameters& other);

  TString SN;    // supplier name
  TString MFID;  // mainframe id
  TString OTDR;  // instrument id
  TString OMID;  // optical module id
  TString OMSN;  // optical module serial number
  TString SR;    // software revision
  TString OT;    // other
};
