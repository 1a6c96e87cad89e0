/*
 * Gives block tests known contents and a way through memory instead of files. A test picks a Fill
 * overload by the block's type, then passes the block to WriteBlock, hands the bytes to ReadBlock
 * with the same revision, or takes its text from DumpText. The functions are inline, so several
 * test sources can include the header. Fill appends events, landmarks and point groups while
 * setting their counts to fixed numbers, so it needs a fresh block.
 */
#pragma once
// Shared by the standard-block tests: one filled set of blocks, and helpers that write a
// block into memory, read it back from bytes and capture a dump as text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/sor/TSorBlock.h"
#include "core/sor/TSorBlockDataPoints.h"
#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockKeyEvents.h"
#include "core/sor/TSorBlockLinkParameters.h"
#include "core/sor/TSorBlockSupplierParameters.h"
#include "core/sor/TSorFile.h"

namespace stdblocks {

using Bytes = std::vector<uint8_t>;

inline Bytes WriteBlock(TSorBlock& block, uint16_t rev) {
  TSorFile stream(nullptr, "m");
  block.Write(stream, rev);
  // The stream starts empty, so its position after the write is the length. The bytes are copied
  // because the buffer belongs to the local stream.
  return Bytes(stream.Buffer(), stream.Buffer() + stream.Tell());
}

// Reads the block from the bytes; returns the stream's error code.
inline int ReadBlock(TSorBlock& block, const Bytes& bytes, uint16_t rev) {
  TSorFile stream(nullptr, "m");
  stream.LoadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  block.Read(stream, rev);
  return stream.error;
}

inline std::string DumpText(TSorBlock& block) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  block.Dump(out);
  // open_memstream sets text and size for good only once the stream is flushed or closed, so the
  // string is built after this. The buffer is malloc'ed and must be freed here.
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

inline void UseUtc() {
  // Changes the zone of the whole process, and it stays so for later tests; tzset makes the C
  // library take it up.
  setenv("TZ", "UTC", 1);
  tzset();
}

// 9 March 2008, 14:05:07 UTC.
const uint32_t kStamp = 1205071507;

inline void Fill(TSorBlockGeneralParameters& g) {
  g.LC = "UA";
  g.CID = "CABLE-7";
  g.FID = "F12";
  g.FT = 655;
  g.NW = 1550;
  g.OL = "Kyiv";
  g.TL = "Lviv";
  g.CCD = "C1";
  g.CDF = "RC";
  g.UO = -1234;
  g.UOD = 56;
  g.OP = "Olena";
  g.CMT = "route A";
}

inline void Fill(TSorBlockSupplierParameters& s) {
  s.SN = "Maker";
  s.MFID = "MF-1";
  s.OTDR = "OT-2";
  s.OMID = "OM-3";
  s.OMSN = "SN0042";
  s.SR = "1.05";
  s.OT = "none";
}

inline void Fill(TSorBlockFixedParameters& f) {
  f.DTS = kStamp;
  f.UD = "mt";
  f.AW = 13100;
  f.AO = -20;
  f.AOD = -2;
  // The count is set before the two entries of each pulse array are written; keep this order.
  f.SetPulseCount(2);
  f.PWU[0] = 100;
  f.PWU[1] = 1000;
  f.DS[0] = 50000;
  f.DS[1] = 200000;
  // 10 + 6 makes 16, the same total as TNDP in the data points.
  f.NPPW[0] = 10;
  f.NPPW[1] = 6;
  f.GI = 146800;
  f.BC = 790;
  f.NAV = 4096;
  f.AT = 40000;  // above 32767: the dump prints it unsigned
  f.AR = 2000;
  f.ARD = 40;
  f.FPO = 7;
  f.NF = 25000;
  f.NFSF = 1000;
  f.PO = 1234;
  f.LT = 50;
  f.RT = 65000;
  f.ET = 3000;
  f.TT = "RT";
  f.WC[0] = 1;
  f.WC[1] = -2;
  f.WC[2] = 3;
  f.WC[3] = -4;
}

inline void Fill(TSorBlockKeyEvents& k) {
  auto* a = new TSorBlockKeyEvents1E();
  a->EN = 1;
  a->EPT = 0;
  a->ER = -45000;
  a->EC = "1F9999";
  a->ML[2] = 10;
  a->ML[3] = 20;
  a->ML[4] = 30;
  auto* b = new TSorBlockKeyEvents1E();
  b->EN = 2;
  b->EPT = 2000;
  b->ACI = 350;
  b->EL = 120;
  b->EC = "0E9999";
  b->LMT = "LS";
  for (int i = 0; i < 5; ++i) b->ML[i] = 100 * (i + 1);
  b->CMT = "end";
  k.events.Add(a);
  k.events.Add(b);
  // Must equal the number of events added above.
  k.TNKE = 2;
  k.EEL = 500;
  k.ELMP1 = 0;
  k.ELMP2 = 2000;
  k.ORL = 40500;
  k.RLMP1 = 1;
  k.RLMP2 = 1999;
}

inline void Fill(TSorBlockLinkParameters& l) {
  auto* a = new TSorBlockLinkParamLandmark();
  a->LMN = 1;
  a->LMC = "MH";
  a->LML = 100;
  a->REN = 1;
  a->longitude = 30500000;
  a->latitude = 50400000;
  a->SMI = 10;
  a->SML = 12;
  a->USML = "MT";
  a->MFDL = 92;
  a->CMT = "well";
  auto* b = new TSorBlockLinkParamLandmark();
  b->LMN = 2;
  b->LML = 2000;
  b->REN = 2;
  b->FCI = -3;
  l.landmarks.Add(a);
  l.landmarks.Add(b);
  l.TNL = 2;
}

// Sixteen points: twelve at scale 1000 (two dump lines) and four at scale 100.
inline void Fill(TSorBlockDataPoints& d) {
  auto a = std::make_unique<TSorBlockDataPoints1SF>();
  a->TPS = 12;
  a->SF = 1000;
  // Runs from 1000 to 1000 + 250 * 11 = 3750.
  for (int i = 0; i < 12; ++i) a->values.push_back(static_cast<uint16_t>(1000 + 250 * i));
  auto b = std::make_unique<TSorBlockDataPoints1SF>();
  b->TPS = 4;
  b->SF = 100;
  b->values = {2000, 65535, 0, 1500};
  // The move leaves the pointer null, so each group is filled completely before it is added.
  d.AddGroup(std::move(a));
  d.AddGroup(std::move(b));
  d.TSF = 2;
  d.TNDP = 16;
}

}  // namespace stdblocks
