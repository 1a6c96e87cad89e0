/*
 * Carries seven supplier strings between the file and memory in one fixed order, with no counts or
 * optional fields; only the id in front depends on the revision.
 */
#include "core/sor/TSorBlockSupplierParameters.h"

// Each string starts as a single space, so a block never filled in still writes seven non-empty
// fields.
TSorBlockSupplierParameters::TSorBlockSupplierParameters()
    : SN(" "), MFID(" "), OTDR(" "), OMID(" "), OMSN(" "), SR(" "), OT(" ") {
  revision = 209;
  id = "SupParams";
}

void TSorBlockSupplierParameters::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  // The list order is the file order. WriteBody repeats it, so a string moved in one must move in
  // the other, or values would land in the wrong fields.
  for (TString* s : {&SN, &MFID, &OTDR, &OMID, &OMSN, &SR, &OT}) stream.ReadString(*s);
}

void TSorBlockSupplierParameters::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  for (const TString* s : {&SN, &MFID, &OTDR, &OMID, &OMSN, &SR, &OT}) stream.WriteString(*s);
}

void TSorBlockSupplierParameters::Dump(FILE* out) {
  SorDumpTitle(out, "// SupplierParameters \n");
  std::fprintf(out, "BID  = '%s'\n", id.c_str());
  std::fprintf(out, "SN   = '%s'\n", SN.c_str());
  std::fprintf(out, "MFID = '%s'\n", MFID.c_str());
  std::fprintf(out, "OTDR = '%s'\n", OTDR.c_str());
  std::fprintf(out, "OMID = '%s'\n", OMID.c_str());
  std::fprintf(out, "OMSN = '%s'\n", OMSN.c_str());
  std::fprintf(out, "SR   = '%s'\n", SR.c_str());
  std::fprintf(out, "OT   = '%s'\n", OT.c_str());
}

void TSorBlockSupplierParameters::Assign(const TSorBlockSupplierParameters& other) {
  if (this == &other) return;
  revision = other.revision;
  SN = other.SN;
  MFID = other.MFID;
  OTDR = other.OTDR;
  OMID = other.OMID;
  OMSN = other.OMSN;
  SR = other.SR;
  OT = other.OT;
}
