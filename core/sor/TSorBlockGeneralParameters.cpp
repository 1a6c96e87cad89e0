/*
 * Reads, writes, prints and copies one block of descriptive fields of a trace. The data carries no
 * field tags, so ReadBody and WriteBody must handle the same fields in the same order. The value
 * of revision at that moment picks the layout: below 200, FT and UOD are left out on both sides.
 */
#include "core/sor/TSorBlockGeneralParameters.h"

#include <cinttypes>

TSorBlockGeneralParameters::TSorBlockGeneralParameters()
    : LC("EN"), CID(" "), FID(" "), OL(" "), TL(" "), CCD(" "), CDF("BC"), OP(" "), CMT(" ") {
  // 209 puts a new block in the longer layout, with its name, FT and UOD written.
  revision = 209;
  id = "GenParams";
}

void TSorBlockGeneralParameters::ReadBody(TSorFile& stream) {
  // If the header is refused, the fields below keep their earlier values.
  if (!ReadHeader(stream)) return;
  stream.ReadFixed(LC, 2);
  stream.ReadString(CID);
  stream.ReadString(FID);
  // An older block has no FT, so the member keeps what it held: 652 in a new object.
  if (revision >= 200) stream.ReadShort(FT);
  stream.ReadShort(NW);
  stream.ReadString(OL);
  stream.ReadString(TL);
  stream.ReadString(CCD);
  stream.ReadFixed(CDF, 2);
  stream.ReadLong(UO);
  if (revision >= 200) stream.ReadLong(UOD);
  stream.ReadString(OP);
  stream.ReadString(CMT);
}

void TSorBlockGeneralParameters::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteFixed(LC, 2);
  stream.WriteString(CID);
  stream.WriteString(FID);
  if (revision >= 200) stream.WriteShort(FT);
  stream.WriteShort(NW);
  stream.WriteString(OL);
  stream.WriteString(TL);
  stream.WriteString(CCD);
  stream.WriteFixed(CDF, 2);
  stream.WriteLong(UO);
  if (revision >= 200) stream.WriteLong(UOD);
  stream.WriteString(OP);
  stream.WriteString(CMT);
}

void TSorBlockGeneralParameters::Dump(FILE* out) {
  SorDumpTitle(out, "// GeneralParameters \n");
  std::fprintf(out, "BID = '%s'\n", id.c_str());
  std::fprintf(out, "LC  = '%s'\n", LC.c_str());
  std::fprintf(out, "CID = '%s'\n", CID.c_str());
  std::fprintf(out, "FID = '%s'\n", FID.c_str());
  std::fprintf(out, "FT  = %hd\n", FT);
  std::fprintf(out, "NW  = %hd\n", NW);
  std::fprintf(out, "OL  = '%s'\n", OL.c_str());
  std::fprintf(out, "TL  = '%s'\n", TL.c_str());
  std::fprintf(out, "CCD = '%s'\n", CCD.c_str());
  std::fprintf(out, "CDF = '%s'\n", CDF.c_str());
  std::fprintf(out, "UO  = %" PRId32 "\n", UO);
  // Printed for older revisions too, where it may be a default and not file data.
  std::fprintf(out, "UOD = %" PRId32 "\n", UOD);
  std::fprintf(out, "OP  = '%s'\n", OP.c_str());
  std::fprintf(out, "CMT = '%s'\n", CMT.c_str());
}

void TSorBlockGeneralParameters::Assign(const TSorBlockGeneralParameters& other) {
  if (this == &other) return;
  // The copy takes over the layout as well as the values, so it is written the way its source
  // would be.
  revision = other.revision;
  LC = other.LC;
  CID = other.CID;
  FID = other.FID;
  FT = other.FT;
  NW = other.NW;
  OL = other.OL;
  TL = other.TL;
  CCD = other.CCD;
  CDF = other.CDF;
  UO = other.UO;
  UOD = other.UOD;
  OP = other.OP;
  CMT = other.CMT;
}
