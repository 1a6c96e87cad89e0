/*
 * Turns the XKMParams block between its file layout and its fields, prints it as text, copies it,
 * and converts between stored integers, decibels and a linear display scale. Reading and writing
 * apply the same revision gates in the same order, so a change to one needs the same change in the
 * other. Each list has a separate count field. The count setters keep the two in step, while the
 * code that walks the lists tolerates a mismatch. The flags, MAX and ZERO steer the display scale,
 * and SNL, NASF and NLSF give the noise steps their meaning.
 */
#include "core/sor/TSorBlockXKMParameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/sor/TSorBlockFixedParameters.h"  // Db5ToLinear, LinearToDb5

namespace {

const double kDbToLinear = 1.328771237954945;  // 0.4 x log2 10: slope of the linear piece
const double kLinearToDb = 0.752574989159953;  // its inverse

// Doubles to stored integers: truncated toward zero and held to the field's range
// (a value outside it would otherwise be undefined to convert).
int64_t TruncClamp(double x, int64_t lo, int64_t hi) {
  // Only NaN differs from itself. It would slip past both range tests below, so it is turned into
  // 0 first.
  if (!(x == x)) return 0;
  x = std::trunc(x);
  if (x < static_cast<double>(lo)) return lo;
  if (x > static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(x);
}
// Out-of-range values stick at the limit instead of wrapping: 70000 gives 65535 and -3 gives 0.
// Setters that want rounding add 0.5 before the call.
uint16_t TruncToU16(double x) { return static_cast<uint16_t>(TruncClamp(x, 0, 65535)); }
int16_t TruncToI16(double x) { return static_cast<int16_t>(TruncClamp(x, -32768, 32767)); }

// Counts (TGI, TMM, TMC, TNL, TQN, TNWL) come straight from the file. Returns false when the
// count itself could not be read: the list is then left as it is and the stream's error byte
// tells the trace reader. Throws when the entries announced cannot all be in the bytes left,
// so that a damaged or truncated block never sizes a list beyond what is really there.
// (fewer is the byte count by which the first entry may be shorter than bytesEach.)
bool CountFits(TSorFile& stream, int64_t count, uint64_t bytesEach, const char* what, uint64_t fewer = 0) {
  if (stream.error) return false;
  // The product is taken in 64 bits so that it cannot wrap. Three modes at revision 200 need 3 *
  // 20 - 8 = 52 bytes. A zero or negative count passes, and the count setter then makes an empty
  // list.
  if (count > 0 && static_cast<uint64_t>(count) * bytesEach - fewer > stream.Remaining())
    throw TSorException(what, static_cast<int>(count));
  return true;
}

// Reads a list by an index that runs to the count field. The fields are public and can disagree
// with the list, so a missing entry comes back as a default one and the number of entries written
// still equals the count announced.
template <class T>
T At(const std::vector<T>& v, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(i)] : T();
}

// A UTF-16 name for the text dump, written as UTF-8.
void PutUtf8(FILE* out, const TwString& s) {
  const char16_t* p = s.c_str();
  for (int32_t i = 0; i < s.Length(); ++i) {
    uint32_t u = p[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.Length() && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 10000 + (3D shifted left by 10, F400) + 200 =
      // 1F600 in hex. The extra step of i skips the low half, which would otherwise be taken for a
      // lone surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      u = 0xFFFD;  // a lone surrogate
    }
    if (u < 0x80) {
      std::fputc(static_cast<int>(u), out);
    } else if (u < 0x800) {
      std::fputc(static_cast<int>(0xC0 | (u >> 6)), out);
      std::fputc(static_cast<int>(0x80 | (u & 0x3F)), out);
    } else if (u < 0x10000) {
      std::fputc(static_cast<int>(0xE0 | (u >> 12)), out);
      std::fputc(static_cast<int>(0x80 | ((u >> 6) & 0x3F)), out);
      std::fputc(static_cast<int>(0x80 | (u & 0x3F)), out);
    } else {
      std::fputc(static_cast<int>(0xF0 | (u >> 18)), out);
      std::fputc(static_cast<int>(0x80 | ((u >> 12) & 0x3F)), out);
      std::fputc(static_cast<int>(0x80 | ((u >> 6) & 0x3F)), out);
      std::fputc(static_cast<int>(0x80 | (u & 0x3F)), out);
    }
  }
}

}  // namespace

// The one default mode matches TMM, which starts at 1. They must agree from the start, since
// writing goes by TMM.
TSorBlockXKMParameters::TSorBlockXKMParameters() : modes(1), COMM(" ") {
  id = "XKMParams";
  // Inside a constructor the virtual call resolves to this class, giving 209, which passes all the
  // revision gates below. TSorData::Write sets 207 before it writes.
  revision = GetVersion();
}

// ---- counts ----

void TSorBlockXKMParameters::SetGroupIndexCount(int16_t n) {
  groupIndexes.clear();
  TGI = n;
  // The list was cleared first, so no old entry survives the resize. The test keeps a negative n
  // from turning into a huge unsigned size.
  if (n > 0) groupIndexes.resize(n);
}

void TSorBlockXKMParameters::SetQNCount(int16_t n) {
  deviceEvents.clear();
  TQN = n;
  if (n > 0) deviceEvents.resize(n);
}

void TSorBlockXKMParameters::SetMCCount(int16_t n) {
  MC.clear();
  TMC = n;
  if (n > 0) MC.resize(n);
}

void TSorBlockXKMParameters::SetNoiseLevelCount(uint16_t n) {
  noiseSteps.clear();
  TNL = n;
  noiseSteps.resize(n);
}

void TSorBlockXKMParameters::SetWavelengthNameCount(uint16_t n) {
  names.clear();
  wnames.clear();
  TNWL = n;
  names.resize(n);
  wnames.resize(n);
}

void TSorBlockXKMParameters::SetModeCount(uint16_t n) {
  TMM = n;
  // Assigning replaces the existing modes as well, which a resize would leave with their old
  // values.
  modes.assign(n, TXKMMode());
}

// ---- reading and writing ----

void TSorBlockXKMParameters::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  // Taken once after the header, so that all the gates below follow one value.
  const uint16_t r = revision;
  stream.ReadWord(flags);
  if (r >= 201) {
    stream.ReadShort(dOwt0);
    stream.ReadShort(dOwt1);
    stream.ReadWord(ATP0);
  }
  if (r >= 202) stream.ReadWord(LFPO);

  // The count goes into a local first. TGI and its list change only together, in the setter, after
  // the count has been checked against the bytes left. The other lists follow the same pattern.
  int16_t nGI = 0;
  stream.ReadShort(nGI);
  if (CountFits(stream, nGI, 8, "XKMParams: group-index count exceeds the data")) {
    SetGroupIndexCount(nGI);
    for (TXKMGroupIndex& g : groupIndexes) {
      stream.ReadLong(g.GIU);
      stream.ReadLong(g.NPGI);
    }
  }

  uint16_t nModes = 0;
  stream.ReadWord(nModes);
  // A revision-200 block has no NPMM and AVMM in its first mode: 12 bytes instead of 20.
  if (CountFits(stream, nModes, 20, "XKMParams: mode count exceeds the data", r == 200 ? 8 : 0)) {
    SetModeCount(nModes);
    for (size_t i = 0; i < modes.size(); ++i) {
      TXKMMode& m = modes[i];
      if (!(r == 200 && i == 0)) {
        stream.ReadLong(m.NPMM);
        stream.ReadLong(m.AVMM);
      }
      stream.ReadShort(m.PWU);
      stream.ReadShort(m.BWU1);
      stream.ReadShort(m.BWU2);
      stream.ReadShort(m.GU);
      stream.ReadShort(m.SER);
      // The word starts from the mode's fresh defaults, hex 0201 for SUMC 1 and TAKT 2, so a read
      // that leaves w alone keeps them. The unsigned casts stop a negative SUMC from spreading
      // into the high byte.
      uint16_t w = static_cast<uint16_t>(static_cast<uint8_t>(m.SUMC) | (static_cast<uint8_t>(m.TAKT) << 8));
      stream.ReadWord(w);
      m.SUMC = static_cast<int8_t>(w & 0xFF);
      m.TAKT = static_cast<int8_t>(w >> 8);
    }
  }

  stream.ReadWord(MAX);
  stream.ReadWord(ZERO);
  int16_t nMC = 0;
  stream.ReadShort(nMC);
  if (CountFits(stream, nMC, 2, "XKMParams: coefficient count exceeds the data")) {
    SetMCCount(nMC);
    for (int16_t& c : MC) stream.ReadShort(c);
  }

  stream.ReadWord(NT);
  stream.ReadWord(CT);
  stream.ReadWord(BT);
  uint16_t nNoise = 0;
  // The noise count comes before these three words, but its entries come after them. The count is
  // therefore checked only once they are read, when the bytes left are those from the first entry
  // on.
  stream.ReadWord(nNoise);
  stream.ReadWord(SNL);
  stream.ReadWord(NASF);
  stream.ReadWord(NLSF);
  if (CountFits(stream, nNoise, 2, "XKMParams: noise step count exceeds the data")) {
    SetNoiseLevelCount(nNoise);
    for (TXKMNoiseStep& s : noiseSteps) {
      uint16_t w = 0;
      stream.ReadWord(w);
      s.NAVR = static_cast<int8_t>(w & 0xFF);  // signed, as the layout defines it
      s.SNR = static_cast<int8_t>(w >> 8);
    }
  }
  stream.ReadString(COMM);

  if (r >= 203) {
    stream.ReadShort(QNFL);
    int16_t nQN = 0;
    stream.ReadShort(nQN);
    if (CountFits(stream, nQN, 4, "XKMParams: device event count exceeds the data")) {
      SetQNCount(nQN);
      for (TXKMDeviceEvent& e : deviceEvents) {
        stream.ReadShort(e.TypeEvent);
        stream.ReadShort(e.PosInPoint);
      }
    }
  }
  if (r >= 204) stream.ReadWord(TEMP);
  if (r >= 205) {
    uint16_t nNames = 0;
    stream.ReadWord(nNames);
    // Each name holds at least its terminator: one byte, or two from revision 207.
    if (CountFits(stream, nNames, r >= 207 ? 2 : 1, "XKMParams: name count exceeds the data")) {
      SetWavelengthNameCount(nNames);
      for (uint16_t i = 0; i < nNames; ++i) {
        // Both forms of each name are filled whichever one the file holds, so callers can use
        // either list at any revision from 205.
        if (r >= 207) {
          stream.ReadWString(wnames[i]);
          names[i] = wnames[i].ToString();
        } else {
          stream.ReadString(names[i]);
          wnames[i] = names[i].ToWString();
        }
      }
    }
  }
  if (r >= 206) stream.ReadShort(FLevel10);
}

// Written with the same gates the reader applies, so that a block written at any revision
// reads back whole at that revision (the trace always writes 207, the full layout).
void TSorBlockXKMParameters::WriteBody(TSorFile& stream) {
  const uint16_t r = revision;
  // The block's own name leads the body from revision 200 on.
  if (r >= 200) stream.WriteString(id);
  stream.WriteWord(flags);
  if (r >= 201) {
    stream.WriteShort(dOwt0);
    stream.WriteShort(dOwt1);
    stream.WriteWord(ATP0);
  }
  if (r >= 202) stream.WriteWord(LFPO);

  stream.WriteShort(TGI);
  // The loop runs to the count field, not to the list's size, because the reader will expect
  // exactly that many entries. A negative count is written as it stands, with no entries after it.
  for (int64_t i = 0; i < TGI; ++i) {
    TXKMGroupIndex g = At(groupIndexes, i);
    stream.WriteLong(g.GIU);
    stream.WriteLong(g.NPGI);
  }

  stream.WriteWord(TMM);
  for (int64_t i = 0; i < TMM; ++i) {
    TXKMMode m = At(modes, i);
    // Mirrors the reader: the first mode of a revision-200 block takes 12 bytes, later ones 20.
    // Dropping this test would shift everything after it.
    if (!(r == 200 && i == 0)) {
      stream.WriteLong(m.NPMM);
      stream.WriteLong(m.AVMM);
    }
    stream.WriteShort(m.PWU);
    stream.WriteShort(m.BWU1);
    stream.WriteShort(m.BWU2);
    stream.WriteShort(m.GU);
    stream.WriteShort(m.SER);
    stream.WriteWord(static_cast<uint16_t>(static_cast<uint8_t>(m.SUMC) | (static_cast<uint8_t>(m.TAKT) << 8)));
  }

  stream.WriteWord(MAX);
  stream.WriteWord(ZERO);
  stream.WriteShort(TMC);
  for (int64_t i = 0; i < TMC; ++i) stream.WriteShort(At(MC, i));

  stream.WriteWord(NT);
  stream.WriteWord(CT);
  stream.WriteWord(BT);
  stream.WriteWord(TNL);
  stream.WriteWord(SNL);
  stream.WriteWord(NASF);
  stream.WriteWord(NLSF);
  for (int64_t i = 0; i < TNL; ++i) {
    TXKMNoiseStep s = At(noiseSteps, i);
    // NAVR goes in the low byte and SNR in the high one. NAVR 127 with SNR -128 becomes hex 807F;
    // without the unsigned casts a negative NAVR would overwrite SNR.
    stream.WriteWord(static_cast<uint16_t>(static_cast<uint8_t>(s.NAVR) | (static_cast<uint8_t>(s.SNR) << 8)));
  }
  stream.WriteString(COMM);

  if (r >= 203) {
    stream.WriteShort(QNFL);
    stream.WriteShort(TQN);
    for (int64_t i = 0; i < TQN; ++i) {
      TXKMDeviceEvent e = At(deviceEvents, i);
      stream.WriteShort(e.TypeEvent);
      stream.WriteShort(e.PosInPoint);
    }
  }
  if (r >= 204) stream.WriteWord(TEMP);
  if (r >= 205) {
    // Writing alters the object here: both lists are cut or padded to TNWL, so that each index
    // used below exists.
    names.resize(TNWL);
    wnames.resize(TNWL);
    // The first entry decides for the whole list: if it is empty in the form this revision stores
    // but set in the other form, all names are converted. TNWL is tested first because an empty
    // list has no first entry.
    if (r >= 207) {
      // Names set only as 8-bit texts go out converted.
      if (TNWL && wnames[0].Length() == 0 && names[0].Length() != 0)
        for (uint16_t i = 0; i < TNWL; ++i) wnames[i] = names[i].ToWString();
    } else {
      if (TNWL && names[0].Length() == 0 && wnames[0].Length() != 0)
        for (uint16_t i = 0; i < TNWL; ++i) names[i] = wnames[i].ToString();
    }
    stream.WriteWord(TNWL);
    for (uint16_t i = 0; i < TNWL; ++i) {
      if (r >= 207) stream.WriteWString(wnames[i]);
      else stream.WriteString(names[i]);
    }
  }
  if (r >= 206) stream.WriteShort(FLevel10);
}

void TSorBlockXKMParameters::Dump(FILE* out) {
  SorDumpTitle(out, "// XKMParameters \n");
  std::fprintf(out, "BID  = '%s'\n", id.c_str());
  std::fprintf(out, "Fast:Time  = %d:%d\n", IsFast(), IsTime());
  std::fprintf(out, "dOwt0 = %hd\n", dOwt0);
  std::fprintf(out, "dOwt1 = %hd\n", dOwt1);
  // Written in the C locale's form whatever the process locale: dumps are compared as text.
  char width[32];
  *std::to_chars(width, width + sizeof width - 1, ATP0 * 0.2, std::chars_format::fixed, 1).ptr = 0;
  // ATP0 counts steps of 0.2 ns, so 50 prints as 10.0. The longest text, 13107.0 for 65535, fits
  // the buffer easily.
  std::fprintf(out, "ATP0(nS) = %s\n", width);
  SorDumpRule(out, '=');
  std::fprintf(out, "TGI  = %hd\n", TGI);
  std::fputs("GIU  = ", out);
  // The dump prints one field across all entries, then the next, unlike the file, which keeps each
  // entry together. Missing entries print as defaults.
  for (int64_t i = 0; i < TGI; ++i) std::fprintf(out, "%lld, ", static_cast<long long>(At(groupIndexes, i).GIU));
  std::fputs("\nNPGI  = ", out);
  for (int64_t i = 0; i < TGI; ++i) std::fprintf(out, "%lld, ", static_cast<long long>(At(groupIndexes, i).NPGI));
  std::fputs("\n", out);
  SorDumpRule(out, '=');
  std::fprintf(out, "TMM  = %d\n", static_cast<int>(TMM));
  std::fputs("NPMM  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%lld, ", static_cast<long long>(At(modes, i).NPMM));
  std::fputs("\nAVMM  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%lld, ", static_cast<long long>(At(modes, i).AVMM));
  std::fputs("\nPWU  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%hd, ", At(modes, i).PWU);
  std::fputs("\nBWU1  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%hd, ", At(modes, i).BWU1);
  std::fputs("\nBWU2  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%hd, ", At(modes, i).BWU2);
  std::fputs("\nGU    = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%hd, ", At(modes, i).GU);
  std::fputs("\nSER   = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%hd, ", At(modes, i).SER);
  std::fputs("\nSUMC  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%d, ", static_cast<int>(At(modes, i).SUMC));
  std::fputs("\nTAKT  = ", out);
  for (int64_t i = 0; i < TMM; ++i) std::fprintf(out, "%d, ", static_cast<int>(At(modes, i).TAKT));
  std::fputs("\n", out);
  SorDumpRule(out, '=');
  // The 16-bit fields below are printed as the signed shorts their formats name.
  std::fprintf(out, "MAX  = %lld\n", static_cast<long long>(MAX));
  // A ZERO of 65535 therefore shows as -1, while MAX above keeps its unsigned value.
  std::fprintf(out, "ZERO  = %hd\n", static_cast<int16_t>(ZERO));
  std::fprintf(out, "TMC  = %hd\n", TMC);
  std::fputs("MC  = ", out);
  for (int64_t i = 0; i < TMC; ++i) std::fprintf(out, "%hd, ", At(MC, i));
  std::fputs("\n", out);
  SorDumpRule(out, '=');
  std::fprintf(out, "NT  = %hd\n", static_cast<int16_t>(NT));
  std::fprintf(out, "CT  = %hd\n", static_cast<int16_t>(CT));
  std::fprintf(out, "BT  = %hd\n", static_cast<int16_t>(BT));
  SorDumpRule(out, '=');
  std::fprintf(out, "TNL  = %hd\n", static_cast<int16_t>(TNL));
  std::fprintf(out, "SNL  = %hd\n", static_cast<int16_t>(SNL));
  std::fprintf(out, "NASF = %hd\n", static_cast<int16_t>(NASF));
  std::fprintf(out, "NLSF = %hd\n", static_cast<int16_t>(NLSF));
  std::fputs("NAVR:SNR  = ", out);
  for (int64_t i = 0; i < TNL; ++i) {
    TXKMNoiseStep s = At(noiseSteps, i);
    std::fprintf(out, "%d:%d, ", static_cast<int>(s.NAVR), static_cast<int>(s.SNR));
  }
  std::fputs("\n", out);
  std::fprintf(out, "LFPO = %hd\n", static_cast<int16_t>(LFPO));
  std::fprintf(out, "COMM = '%s'\n", COMM.c_str());
  SorDumpRule(out, '=');
  std::fprintf(out, "QNFL = %d\n", static_cast<int>(QNFL));
  std::fprintf(out, "TQN  = %d\n", static_cast<int>(TQN));
  std::fputs("TypeEvent:PosInPoint  = ", out);
  for (int64_t i = 0; i < TQN; ++i) {
    TXKMDeviceEvent e = At(deviceEvents, i);
    std::fprintf(out, "%d:", static_cast<int>(e.TypeEvent));
    std::fprintf(out, "%d, ", static_cast<int>(e.PosInPoint));
  }
  std::fputs("\n", out);
  SorDumpRule(out, '=');
  std::fprintf(out, "TNWL  = %d\n", static_cast<int>(TNWL));
  for (int64_t i = 0; i < TNWL; ++i) std::fprintf(out, "Name[%d] = '%s'\n", static_cast<int>(i), At(names, i).c_str());
  for (int64_t i = 0; i < TNWL; ++i) {
    std::fprintf(out, "wName[%d] = '", static_cast<int>(i));
    PutUtf8(out, At(wnames, i));
    std::fputs("'\n", out);
  }
  std::fprintf(out, "TEMP(C) = %d\n", static_cast<int>(TEMP));
  std::fprintf(out, "FLevel*10 = %d\n", static_cast<int>(FLevel10));
}

void TSorBlockXKMParameters::Assign(const TSorBlockXKMParameters& other) {
  // Each count is copied with its list, so the copy keeps whatever relation the source had. A
  // field added to the class has to be added here too, or TSorData::Assign would lose it.
  if (this == &other) return;
  revision = other.revision;
  flags = other.flags;
  dOwt0 = other.dOwt0;
  dOwt1 = other.dOwt1;
  ATP0 = other.ATP0;
  TGI = other.TGI;
  groupIndexes = other.groupIndexes;
  TQN = other.TQN;
  deviceEvents = other.deviceEvents;
  QNFL = other.QNFL;
  TMM = other.TMM;
  modes = other.modes;
  MAX = other.MAX;
  ZERO = other.ZERO;
  TMC = other.TMC;
  MC = other.MC;
  NT = other.NT;
  CT = other.CT;
  BT = other.BT;
  SNL = other.SNL;
  NASF = other.NASF;
  NLSF = other.NLSF;
  TNL = other.TNL;
  noiseSteps = other.noiseSteps;
  LFPO = other.LFPO;
  TEMP = other.TEMP;
  COMM = other.COMM;
  TNWL = other.TNWL;
  names = other.names;
  wnames = other.wnames;
  FLevel10 = other.FLevel10;
}

// ---- flags and values ----

void TSorBlockXKMParameters::SetFilterLevel(double x, int flag) {
  // Adding 0.5 before truncation rounds a non-negative level to the nearest tenth: 1.26 becomes
  // 13.1 and is stored as 13.
  FLevel10 = TruncToI16(10 * x + 0.5);
  // Clears bits 4 to 6 together before setting them again, so that no class bit of an earlier
  // level remains.
  flags = static_cast<uint16_t>(flags & ~0x70u);
  SetBit(4, flag);
  // Bits 5 and 6 form a two-bit class: 0 below 0.9, 1 from 0.9, 2 from 1.5. GetFilterLevel falls
  // back on it when FLevel10 is 0.
  if (x >= 1.5) SetBit(6, 1);
  else if (x >= 0.9) SetBit(5, 1);
}

double TSorBlockXKMParameters::GetFilterLevel() const {
  if (FLevel10 != 0) return FLevel10 * 0.1;
  // The class is shifted up by one: with bit 5 alone set the result is 2, with neither bit it is
  // 1.
  return ((flags >> 5) & 3) + 1;  // traces that carry only the class
}

// MAX holds the distance below 0 dB as a positive number: -35.5 dB is stored as 35500. A level
// above 0 dB is held at 0, and one below -65.535 dB at 65535.
void TSorBlockXKMParameters::SetMaxLevel(double dB) { MAX = TruncToU16(-dB * 1000); }

void TSorBlockXKMParameters::SetMaxFromLinear(uint32_t raw) {
  // A raw value of 100 gives 5 log10 100 = 10 dB, so MAX becomes 10000 and GetMaxLevel returns
  // -10. Raw values up to 2 use the linear piece, so 0 gives 0 without a logarithm.
  MAX = TruncToU16(1000 * LinearToDbOffset(static_cast<double>(raw)));
}

// Expects a fraction from 0 to 1; it is truncated, so 0.5 is stored as 32767.
void TSorBlockXKMParameters::SetZeroLevel(double x) { ZERO = TruncToU16(x * 65535); }

// The half step keeps a product that lands just under a whole number from losing a unit.
void TSorBlockXKMParameters::SetCT(double x) { CT = TruncToU16(1000 * x + 0.5); }

void TSorBlockXKMParameters::SetMC(double x, int i) {
  // The list must already be sized by SetMCCount; an index outside it is ignored without notice.
  // 0.25 is stored as 2500, and values are held to -3.2768 to 3.2767.
  if (i >= 0 && i < TMC && i < static_cast<int>(MC.size())) MC[i] = TruncToI16(10000 * x);
}

double TSorBlockXKMParameters::GetMC(int i) const {
  if (i >= 0 && i < TMC && i < static_cast<int>(MC.size())) return MC[i] * 0.0001;
  return 0;
}

// Stored in hundredths of a kelvin, rounded: 25 C gives 29815. Anything below absolute zero is
// held at 0.
void TSorBlockXKMParameters::SetTemperatureC(double t) { TEMP = TruncToU16((t + 273.15) * 100 + 0.5); }

void TSorBlockXKMParameters::SetModePWU(double x, int i) {
  // Stored in tenths and cut toward zero, with a ceiling of 3276.7. An index without a mode is
  // ignored.
  if (i >= 0 && i < TMM && i < static_cast<int>(modes.size())) modes[i].PWU = TruncToI16(x * 10);
}

// ---- noise table ----

void TSorBlockXKMParameters::GetNoiseSum(uint32_t n, uint16_t& level, int32_t& averages) const {
  if (n > TNL) n = TNL;
  // TNL and the list can disagree, so n is held to the smaller of the two before indexing.
  if (n > noiseSteps.size()) n = static_cast<uint32_t>(noiseSteps.size());
  int16_t snrSum = 0;
  int32_t navrSum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    snrSum = static_cast<int16_t>(snrSum + noiseSteps[i].SNR);  // 16-bit sum, wraps
    navrSum += noiseSteps[i].NAVR;
  }
  // The steps are counted in units of the scale factors. With SNL 1000, NLSF 50 and SNR steps 3
  // and -1, the level is 2 * 50 + 1000 = 1100. The cast keeps the low 16 bits. SNL is the starting
  // level; the averages have no such offset.
  level = static_cast<uint16_t>(static_cast<int64_t>(snrSum) * NLSF + SNL);
  averages = static_cast<int32_t>(static_cast<int64_t>(NASF) * navrSum);
}

double TSorBlockXKMParameters::GetNoiseLevel() const {
  uint16_t level = 0;
  int32_t averages = 0;
  GetNoiseSum(TNL, level, averages);
  return level * 0.001;
}

bool TSorBlockXKMParameters::AppendNoiseStep(uint16_t level, int32_t averages) {
  uint16_t L = 0;
  int32_t A = 0;
  // Steps are measured from what the table adds up to now. The part of a target lost in the
  // divisions below is thus counted again at the next call and does not build up.
  GetNoiseSum(TNL, L, A);
  // A zero scale factor cannot express a step: that part of the step is left at 0.
  int64_t d = NLSF ? (static_cast<int64_t>(level) - L) / NLSF : 0;
  int64_t b = NASF ? (static_cast<int64_t>(averages) - A) / NASF : 0;
  // The averages count only grows; a smaller target adds no averages, so every NAVR
  // written stays in 0..127 and reads the same as a signed or an unsigned byte.
  if (b < 0) b = 0;
  // Counts the full steps needed when the level change exceeds one signed byte: 127 at a time
  // upward, 128 downward. A change of -300 needs two full steps and leaves -44.
  int64_t e = d >= 127 ? d / 127 : (d <= -128 ? d / -128 : 0);
  int64_t f = b / 127;
  // Level and averages share entries, so the longer of the two runs sets the number of full ones.
  // Changes of 200 in level and 300 in averages give NAVR:SNR 127:127, 127:0 and a last entry of
  // 46:73.
  int64_t n = std::max(e, f);
  // Tested before the list is touched, so a refusal leaves the table intact. The extra 1 is the
  // last entry, which is added even when both remainders are 0.
  if (static_cast<int64_t>(TNL) + n + 1 > 65535) return false;

  // TNL is later taken from the list's size, so the two must agree first. Surplus entries were not
  // in the sums, and padded ones are zero, so the totals stay the same.
  noiseSteps.resize(TNL);
  for (int64_t k = 0; k < n; ++k) {
    TXKMNoiseStep s;
    s.NAVR = static_cast<int8_t>(k < f ? 127 : 0);
    s.SNR = static_cast<int8_t>(k < e ? (d > 0 ? 127 : -128) : 0);
    noiseSteps.push_back(s);
  }
  TXKMNoiseStep last;
  last.NAVR = static_cast<int8_t>(b - 127 * f);
  last.SNR = static_cast<int8_t>(d > 0 ? d - 127 * e : d + 128 * e);
  noiseSteps.push_back(last);
  TNL = static_cast<uint16_t>(noiseSteps.size());
  return true;
}

// ---- linear display scale ----

double TSorBlockXKMParameters::DbToLinear(double x, int noStretch) const {
  double d = x - GetMaxLevel();
  // With a scale factor of 2, distances below the maximum are doubled; noStretch leaves them as
  // they are.
  if (d < 0 && !noStretch) d *= GetScaleFactor();
  double c = kDbToLinear * d;
  // The straight piece carries the curve through zero, where a logarithmic scale has no value. It
  // meets the power at 1.505 dB, where both give 2.
  if (std::fabs(c) <= 2) return c;
  // Below the maximum the curve is mirrored: d = -5 gives -10, as +5 gives 10.
  return d >= 0 ? std::pow(10.0, d / 5) : -std::pow(10.0, -d / 5);
}

// The leading colons select the free function; without them the member would call itself.
double TSorBlockXKMParameters::Db5ToLinear(double x) { return ::Db5ToLinear(x); }
double TSorBlockXKMParameters::LinearToDb5(double y) { return ::LinearToDb5(y); }

double TSorBlockXKMParameters::LinearToDbOffset(double y, double factor) {
  double c;
  // Undoes the two pieces of DbToLinear, switching at the same value 2: y = -10 gives -5 dB. The
  // result is relative to the maximum and does not undo the stretching, which LinearToLevel does.
  if (std::fabs(y) <= 2) c = y * kLinearToDb;
  else c = y >= 0 ? 5 * std::log10(y) : -5 * std::log10(-y);
  return factor * c;
}

double TSorBlockXKMParameters::LinearToLevel(double y) const {
  double M = GetMaxLevel();
  double b = LinearToDbOffset(y, 1);
  // Only the part below the maximum was stretched, so only that part is divided. With a maximum of
  // -10 dB and factor 2, y = -10 gives b = -5 and a level of -12.5, which DbToLinear turns back
  // into -10.
  double level = b >= 0 ? M + b : M + b / GetScaleFactor();
  // Levels end at 0 dB, so a larger y also returns 0 and cannot be recovered from the result.
  return level > 0 ? 0 : level;
}

double TSorBlockXKMParameters::GetNormalizedLinear(double level) const {
  double Z = GetZeroLevel();
  // Puts the maximum level at Z and 0 dB at 1. For a maximum of -10 dB the divisor is 10^2 = 100,
  // which is also what DbToLinear gives at 0 dB. Levels below the maximum fall under Z and can be
  // negative.
  return Z + (1 - Z) * DbToLinear(level, 0) / std::pow(10.0, -0.2 * GetMaxLevel());
}
