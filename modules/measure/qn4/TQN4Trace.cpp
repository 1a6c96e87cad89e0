// The QN-4 side of a measurement that does not talk to the instrument: the parameter
// file, the blocks written before the first read, the trace built from each read, and
// the duration estimates of the set-up windows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "instrument/TParametersMF.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/qn4/TQN4.h"

namespace {

std::int32_t Trunc32(double x) {
  // NaN has to be caught first: both range tests are false for it, and it would reach the cast,
  // which is undefined.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(x);
}

// Distance (km) of a two-way time of t ns with group index g.
double DistanceOfNs(double t, double g) { return g > 0 ? t * 5 * 0.0000000001 * 299792.5 / g : 0; }

const TUnitModule* ModuleAt(const TUnitOTDR& unit, int index) {
  if (index < 0 || index >= unit.TL || !unit.Modules) return nullptr;
  return &unit.Modules[index];
}

// Module 0 speaks for the whole unit; a unit without modules counts as single-mode.
bool MultimodeUnit(const TUnitOTDR& unit) {
  const TUnitModule* m = ModuleAt(unit, 0);
  return m && m->Code[0] == 'M';
}

}  // namespace

bool TQN4::ReadParameterFile(const char* path) {
  if (Failed()) return false;
  // The old set goes before the file is opened, so no pointer to it may be kept across a load, and
  // a failed load still leaves a valid set.
  delete Params;
  Params = new TParametersMF;
  TIni ini(path ? path : "");
  if (!path || ini.Load()) return false;
  Params->ReadSection(ini, "");
  if (!Params->Flags) {
    // A copy, because the section found belongs to the local ini and ends with it; TakeParameters
    // reads DataMode from it later.
    if (const TIniSection* meas = ini.FindSection("MEAS")) Params->Flags = new TIniSection(*meas);
  }
  if (Params->Model != Record.DevType || std::strcmp(Params->Unit.c_str(), OwnUnit->ID.c_str()) != 0) {
    error = measure_error::kParameterFile;
    return false;
  }
  return true;
}

int TQN4::LoadMeasParams(TSorData* trace, bool fast, const char* path) {
  if (!ReadParameterFile(path)) return ErrorByte();
  // The wavelength byte counts the modules the other way round. NumLaser 0 gives CurModule 1 here,
  // TakeParameters takes that as the byte to send, and SendSetParameters turns CurModule back to
  // 0.
  OwnUnit->CurModule = static_cast<std::int16_t>(1 - Params->NumLaser);
  if (Record.ProgramStatus > 103) Params->Options.crcMode = 1;
  Params->Fast = fast ? 1 : 0;
  if (fast) {
    Params->Options.vG = 0;
    Params->ScaleAVR = 1;
    const double t = Params->LmaxNs * 0.000000001 * Params->ScaleAVR * Params->Serial;
    // A set without a usable sweep time runs chunks of one sweep.
    double n = t > 0 && std::isfinite(t) ? std::trunc(Params->FastMs / t * 0.001) : 0;
    // Written as a negated test so that NaN is limited as well.
    if (!(n < 1e9)) n = 1e9;
    // Rounds to whole multiples of the granularity, then halves. With LmaxNs 100000 and Serial 8 a
    // sweep takes 0.0008 s; FastMs 505 gives 631 sweeps, rounded to 640, and ScaleAVR becomes 320.
    // The upper limit keeps the value within its 16 bits, the lower one avoids chunks of no
    // sweeps.
    n = std::trunc(n / Granularity + 0.5) * Granularity;
    n = std::trunc(n * 0.5);
    n = std::min(n, 65536.0 - Granularity);
    if (n < 1) n = 1;
    Params->ScaleAVR = static_cast<std::uint16_t>(n);
    Params->AVR = 1;
  } else {
    // The chunk size is fixed here, so the length of an averaged pass is set by AVR alone:
    // MeasStep compares it with ChunksDone.
    Params->ScaleAVR = 4096;
  }
  PrepareTrace(*Params, trace);
  // OwnTrace starts from the prepared blocks because BuildTrace works on it and MeasStep copies it
  // back over the caller's trace after each read.
  if (trace) OwnTrace->Assign(*trace);
  return ErrorByte();
}

// Must run after LoadMeasParams and before SETP is sent, since SendSetParameters overwrites the
// CurModule taken here.
void TQN4::TakeParameters() {
  WavelengthByte = OwnUnit->CurModule;
  Range = Params->Lmax * 10000;
  PulseNs = Params->PulseNs;
  DataMode = Params->Flags ? Params->Flags->ReadInteger("DataMode", 2, 0) : 2;
  SweepsPerChunk = Params->ScaleAVR;
}

// Fills the blocks from the requested set, before the instrument has answered. BuildTrace later
// replaces the spacing, range and averaging count with what was really measured.
void TQN4::PrepareTrace(const TParametersMF& set, TSorData* trace) {
  if (!trace) return;
  const TUnitModule* laser = ModuleAt(*OwnUnit, set.NumLaser);
  const int serial = set.Serial > 0 ? set.Serial : 1;

  trace->GenParams->FT = MultimodeUnit(*OwnUnit) ? 651 : 652;
  if (laser) trace->GenParams->NW = static_cast<std::int16_t>(laser->NW);
  if (OwnUnit->Kind() == 7) {
    trace->GenParams->FT = 101;
    trace->GenParams->NW = 0;
  }

  TSorBlockSupplierParameters& sup = *trace->SupParams;
  sup.MFID = MFIDText;
  sup.OTDR = OTDRText;
  sup.OMID = OwnUnit->ID;
  sup.OMSN = OwnUnit->OMSN;
  char type[16];
  std::snprintf(type, sizeof type, "[%03d]", Record.DevType);
  // Appended to the text the caller's trace already holds; FillSupplierParams replaces the whole
  // field at the first read.
  sup.OT = TString((std::string(sup.OT.c_str()) + type).c_str());

  TSorBlockFixedParameters& fxd = *trace->FxdParams;
  fxd.DTS = static_cast<std::uint32_t>(std::time(nullptr));
  fxd.NAV = 0;
  if (laser) fxd.AW = laser->AW;
  fxd.SetPulseCount(1);
  fxd.PWU[0] = static_cast<std::int16_t>(Trunc32(set.Pulse));
  // The same spacing TakeSetup works out from the reply, with Takt in the place of 2 x DividerB
  // and Serial in that of DividerA: Takt 2, Clock 12.5 and Serial 8 give 3.125 ns.
  fxd.SetDataSpacing(set.Takt * Clock / serial, 0);
  fxd.GI = Trunc32(set.GI * 100000 + 0.5);
  fxd.BC = static_cast<std::int16_t>(Trunc32(set.BC * -10 + 0.5));
  // Two-way nanoseconds become one-way units of 0.1 ns: 50000 gives 250000.
  fxd.AR = Trunc32(set.LmaxNs * 5);
  fxd.AT = static_cast<std::uint16_t>(set.TimeS * 10);

  TSorBlockXKMParameters& xkm = *trace->XKMParams;
  xkm.SetFast(set.Fast);
  xkm.SetTime(set.flTime);
  xkm.SetFlagBit2(!(set.Options.hwFilter & 1));
  xkm.SetFlagBit3(set.Options.lowPower);
  xkm.ATP0 = static_cast<std::uint16_t>(Trunc32(set.PulseNs * 5));
  xkm.SetModePWU(OwnUnit->GetPhotodiodePower(), 0);
  if (!xkm.modes.empty()) {
    xkm.modes[0].SUMC = static_cast<std::int8_t>(Trunc32(set.Sum));
    xkm.modes[0].TAKT = static_cast<std::int8_t>(set.Takt & 0xFF);
    xkm.modes[0].SER = set.Serial;
  }
  xkm.SetFilterLevel(laser ? laser->FL : 0, 0);
  xkm.NASF = set.ScaleAVR;
  xkm.NLSF = 10;
  xkm.SetNoiseLevelCount(0);

  const double spacingNs = fxd.GetPointSpacingNs(0);
  trace->live.pointSpacing = fxd.GetPointSpacingKm();
  trace->live.averages = set.AVR;
  trace->live.averagingTime = set.TimeS * 10;
  trace->live.state = set.Fast + 1;
  trace->live.windowStart = set.L1;
  trace->live.windowEnd = set.L2;
  trace->live.pointCount = spacingNs > 0 ? Trunc32((set.L2 - set.L1) / spacingNs) : 0;
  // Has to follow the TimeS values above, which it replaces in the same unit, tenths of a second:
  // 500 ms gives 5.
  if (xkm.IsFast()) {
    fxd.AT = static_cast<std::uint16_t>(set.FastMs / 100);
    trace->live.averagingTime = set.FastMs / 100;
  }
}

void TQN4::FillSupplierParams() {
  TSorData& trace = *OwnTrace;
  TIni ini("");
  ini.ParseText(InformationText.c_str());
  const TIniSection* head = ini.FindSection("");
  auto key = [&](const char* name, const char* def) -> std::string {
    const TIniKey* k = head ? head->FindKey(name) : nullptr;
    // The return type is std::string so that the text is copied before the value it points into
    // can go.
    return k ? k->GetValue(def).c_str() : def;
  };
  TSorBlockSupplierParameters& sup = *trace.SupParams;
  sup.SN = key("SN", "XKM").c_str();
  sup.MFID = key("MFID", "").c_str();
  // ParseInfo has moved the OTDR value to the unit's OMSN and emptied OTDRText, so the number
  // appears under OMSN only.
  sup.OTDR = OTDRText;
  sup.OMID = key("OMID", "").c_str();
  sup.OMSN = OwnUnit->OMSN;
  sup.SR = (key("FW", "") + " & AU " + key("AU", "")).c_str();
  sup.OT = ("Connector " + key("CON", "")).c_str();

  const TUnitModule* current = OwnUnit->CurrentModule();
  if (current) {
    trace.GenParams->NW = static_cast<std::int16_t>(current->NW);
    trace.FxdParams->AW = current->AW;
  }
  TSorBlockXKMParameters& xkm = *trace.XKMParams;
  xkm.SetModePWU(OwnUnit->GetPhotodiodePower(), 0);
  xkm.LFPO = 0;
  if (!xkm.modes.empty()) xkm.modes[0].BWU2 = 0;

  // AW is in tenths of a nanometre: 15503 gives 1550, inside the window that sets NW to 1550.
  // Outside the windows NW keeps the module's value, and without a current module lambda is 0 and
  // matches none.
  const int lambda = current ? static_cast<int>(current->AW / 10) : 0;
  if (MultimodeUnit(*OwnUnit)) {
    trace.GenParams->FT = 651;
    if (lambda >= 1250 && lambda < 1350) trace.GenParams->NW = 1300;
    if (lambda >= 800 && lambda < 900) trace.GenParams->NW = 850;
  } else {
    trace.GenParams->FT = 652;
    if (lambda >= 1280 && lambda < 1340) trace.GenParams->NW = 1310;
    if (lambda >= 1520 && lambda < 1580) trace.GenParams->NW = 1550;
  }
}

// Expects the Accumulator as ReadData has just left it. On an error or a divider of 0 OwnTrace
// keeps its previous content.
void TQN4::BuildTrace() {
  if (Failed() || DividerA == 0) return;
  TSorData& trace = *OwnTrace;
  trace.SetBottomLevel(0);
  trace.SetShift(36);
  FillSupplierParams();

  const double fullScale = double(SweepsPerChunk) * ChunksDone * 4095;
  // The product is formed in double because it can pass 32 bits: 4096 sweeps x 1000 chunks x 4095
  // is about 1.68e10 and is held at 4294967295.
  Accumulator.FullScale = static_cast<std::uint32_t>(std::min(std::max(fullScale, 0.0), 4294967295.0));
  const double zero = DataMode == 0 ? Accumulator.EstimateNoise() : 0;

  TSorBlockXKMParameters& xkm = *trace.XKMParams;
  xkm.SetFlagBit2(0);
  if (!xkm.modes.empty()) {
    TXKMMode& mode = xkm.modes[0];
    mode.SUMC = 1;
    mode.TAKT = static_cast<std::int8_t>(2 * DividerB);
    mode.SER = static_cast<std::int16_t>(DividerA);
    mode.NPMM = Points;
    mode.AVMM = static_cast<std::int32_t>(Accumulator.Sweeps);
    mode.BWU1 = MultimodeUnit(*OwnUnit) ? 2000 : 1400;
    if (PulseNs > 250) mode.BWU1 = 400;
  }
  xkm.SetMaxLevel(-36);
  xkm.SetZeroLevel(Accumulator.FullScale ? zero / Accumulator.FullScale : 0);
  xkm.NASF = static_cast<std::uint16_t>(SweepsPerChunk);
  xkm.NLSF = 10;
  xkm.SetNoiseLevelCount(0);
  xkm.SNL = static_cast<std::uint16_t>(
      Trunc32(TSorBlockXKMParameters::LinearToDbOffset(Accumulator.SignalToNoise(), 1000)));

  TSorBlockFixedParameters& fxd = *trace.FxdParams;
  const double delay = ModuleDelay(WavelengthByte);
  // Point 0 lies where TimeToIndex's (t + delay) / spacing - 1 is zero, at t = spacing - delay.
  fxd.AO = Trunc32(trace.DistanceToTime(DistanceOfNs(PointSpacing - delay, ConversionGroupIndex)));
  fxd.NAV = Trunc32(double(SweepsPerChunk) * ChunksDone);
  fxd.AR = Trunc32(trace.DistanceToTime(Points * DistanceOfNs(PointSpacing, fxd.GetGroupIndex())));
  fxd.NFSF = 50;
  fxd.SetNoiseFloor(xkm.GetNoiseMargin());
  fxd.SetPulseCount(Accumulator.PartCount());
  int k = 0;
  for (const TDimCode* part : {&Accumulator.Low, &Accumulator.Main, &Accumulator.High}) {
    // Main gets an entry even when empty; k moves on only for parts written, so the entries have
    // no gaps.
    if (part != &Accumulator.Main && part->Empty()) continue;
    fxd.SetDataSpacing(part->Step * PointSpacing, k);
    fxd.NPPW[std::size_t(k)] = part->Count;
    fxd.PWU[std::size_t(k)] = static_cast<std::int16_t>(Trunc32(PulseNs));
    ++k;
  }

  TSorBlockDataPoints& pts = *trace.DataPts;
  const std::int32_t count = Accumulator.Count();
  pts.ClearGroups();
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->SF = 1000;
  group->TPS = count;
  group->values.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t v = Accumulator.GetAt(i);
    // Kept in 16 bits: the arithmetic wraps as the field does.
    std::uint32_t stored;
    if (DataMode == 0) {
      double b = Accumulator.FullScale ? (double(v) - zero) * 4095 / Accumulator.FullScale : 0;
      // Values at or below the noise zero have no logarithm and are held at 0.001, stored as about
      // 33067. A full-scale value with zero at 0 gives b = 4095, level 32.761 and a stored 6, so
      // stronger signals have smaller numbers.
      if (!(b >= 0.001)) b = 0.001;
      const double level = 5 * std::log10(b) + 14.7;
      stored = 32767u - static_cast<std::uint32_t>(Trunc32(level * 1000));
    } else {
      // These modes bring levels, not sums, so no logarithm is taken: 10000 is stored as 26028.
      stored = 36028u - v;
    }
    group->values[std::size_t(i)] = static_cast<std::uint16_t>(stored);
  }
  pts.AddGroup(std::move(group));
  pts.TNDP = count;
  pts.TSF = count > 0 ? 1 : 0;
}

double TQN4::EstimateTime(const TParametersMF& set, double n) {
  Record.Clock = 133.334;
  const double clock = Record.Clock;
  double f = set.LmaxNs * 0.000000001 * set.Serial * n;
  const int k = set.RefreshStepIndex(set.AVR);
  // Fields of a set the program handed over: a zero cycle or step adds no time here
  // instead of dividing by zero.
  const double sampling = set.Serial != 0 ? 2000 / clock * set.Takt / set.Serial : 0;
  double g = std::trunc(k * 500 + (sampling != 0 ? (set.L2 - set.L1) / sampling : 0));
  if (set.Options.vG) {
    const TUnitModule* laser = ModuleAt(*OwnUnit, set.NumLaser);
    // Adds the sweeps of half a chunk or a quarter: 2048 or 1024 for a ScaleAVR of 4096.
    const int s = (set.Options.ModeZ || set.Options.lowM || (laser && laser->FPl)) ? set.ScaleAVR / 2 : set.ScaleAVR / 4;
    f += s * set.LmaxNs * 0.000000001 * set.Serial;
    g += 500;
  }
  const double kA = set.Options.vA ? 7.0 : 5.0;
  // With LmaxNs 100000, Serial 8 and 40960 sweeps f is 32.768 s; Takt 2 and kA 5 stretch it by
  // 1.0390625 to about 34.05 s.
  double result = f * (set.Takt != 0 ? kA / set.Takt * 0.015625 + 1 : 1);
  const int rate = QnPort ? QnPort->GetRate() : 0;
  // Transfer time, at ten line bits a byte: a g of 3840 at rate 115200 adds 1 s.
  if (rate > 0) result += 3 * g / (0.1 * rate);
  return result;
}

// Guesses the chunk count with 10% overhead, then corrects it once by the error of EstimateTime.
// For a = 3.604 s and x = 60 the guess is 17; if that is estimated at 57.88 s, the correction
// gives 17.59, cut to 17.
int TQN4::AveragesForTime(const TParametersMF& set, double x) {
  const double a = set.LmaxNs * 0.000000001 * set.ScaleAVR * set.Serial * 1.1;
  if (!(a > 0) || !std::isfinite(a)) return 0;
  const double m = std::trunc(x / a + 0.5);
  return Trunc32(m - (EstimateTime(set, set.ScaleAVR * m) - x) / a);
}
