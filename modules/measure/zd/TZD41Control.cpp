// The analogue side of a ZD device and its estimates: the zero-level measurement and the
// offset calibration of the attach, the live mode, the duration estimates of the
// services 8 and 15 and the averages of the extra gain passes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TZD41.h"

namespace {
// The offset DAC takes 16-bit values; the calibration moves it in steps of this size.
constexpr int kDacStep = 4096;
}  // namespace

// ---- zero level and offset calibration ----

int TZD41::ZeroStep(TParametersMF& set, TLinCode& A) {
  if (error) return 0;
  if (ZeroState == 1) {
    ApplyParameters(set);
    ZeroState = 2;
  } else if (ZeroState == 3) {
    if (!WaitChunk(set)) return 0;
    ZeroState = 4;
    return 1;
  } else if (ZeroState == 4) {
    if (!set.IsRefreshCount(SweepCount)) A.Low.Count = A.Main.Count = A.High.Count = 0;
    ProcessChunk(A);
  }
  if (SweepCount < static_cast<std::uint32_t>(set.ScaleAVR) * set.AVR) {
    StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
    ZeroState = 3;
  } else {
    ZeroState = 1;
  }
  return 1;
}

bool TZD41::MeasureZero(double& fraction) {
  fraction = 0;
  if (error || !UnitObj) return false;
  TParametersMF set;
  set.Unit = UnitObj->ID;
  set.LmaxNs = 200000;
  set.L1 = 0;
  set.L2 = 200000;
  set.Serial = 1;
  set.Takt = 2;
  set.Sum = 1.0;
  set.PulseNs = 0;
  set.flTime = 0;
  set.ScaleAVR = static_cast<std::uint16_t>(std::clamp(Granularity, 1, 65535));
  set.AVR = 1;
  set.NumLaser = 0;
  TLinCode A;
  ZeroState = 1;
  ZeroStep(set, A);
  A.Low.Count = A.Main.Count = A.High.Count = 0;
  const int n = WindowPoints;
  A.NoiseStart = n / 10;
  A.NoiseLength = n - n / 10;
  // Each step either moves the state on or fails; a bounded count keeps a confused
  // state machine from spinning.
  for (int guard = 0; guard < 64 && ZeroState != 1 && !error; ++guard) ZeroStep(set, A);
  ZeroState = 1;
  if (error) return false;
  // A zero read that gives no full scale gives no fraction either.
  if (A.FullScale == 0) return false;
  fraction = static_cast<double>(A.Zero) / A.FullScale;
  return true;
}

double TZD41::MeasureZeroLevel() {
  double z = 0;
  return MeasureZero(z) ? z : 0;
}

int TZD41::CalibrateOffset(double target) {
  if (error || !UnitObj || UnitObj->TL <= 0 || !Port) return 0;
  int d = OffsetDac - kDacStep;
  int tries = 4;
  double z1 = 0, z2 = 0;
  for (;;) {
    WriteDac(d, 1);
    if (error) return 0;
    Port->Sleep(20);
    d += kDacStep;
    if (!MeasureZero(z1)) return 0;
    if ((z1 >= 0.001 && z1 <= 0.9) || d >= 64000) break;
    if (tries-- == 0) break;
  }
  WriteDac(d, 1);
  if (error) return 0;
  Port->Sleep(20);
  if (!MeasureZero(z2)) return 0;
  const double slope = (z1 - z2) / kDacStep;
  double next = d;
  if (slope != 0) next = d + std::trunc((z2 - target) / slope);
  d = static_cast<int>(std::clamp(next, 0.0, 65535.0));
  WriteDac(d, 1);
  if (error) return 0;
  Port->Sleep(20);
  OffsetDac = d;
  DacSlope = slope;
  MeasureZeroLevel();
  return error ? 0 : 1;
}

// ---- live mode ----

int TZD41::SetLiveMode(int n) {
  if (Record.ProgramStatus <= 104) return 0;
  if (n > 1) return 1;
  if (n < 0) return 0;
  if (n == 0) {
    std::uint8_t stop = 0x00;
    SendBytes(&stop, 1);
    return 1;
  }
  auto* set = new TParametersMF;
  if (set->ReadFile(Record.MeasFile) != 0) {
    delete set;
    return 0;
  }
  delete Params;
  Params = set;
  const double b = BaseInterval();
  if (!UnitObj || !(b > 0) || !Port) return 0;
  PulseCode = static_cast<int>(std::clamp(set->PulseNs / b + 0.125, 0.0, 65535.0));
  WriteControlWord(static_cast<std::uint16_t>(PulseCode));
  UnitObj->CurModule = set->NumLaser;
  SelectWavelength();
  const int count = static_cast<int>(std::clamp(set->Lmax * 10000 / (4 * b) - 1, 0.0, 65535.0));
  std::uint8_t bytes[3] = {0x05, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)};
  if (!SendBytes(bytes, 3)) return 0;
  std::int16_t word = 0;
  return Port->ReadWord(&word) ? 1 : 0;
}

// ---- estimates ----

int TZD41::ExtraPassSweeps(const TParametersMF& set) const {
  double x = 0;
  const TUnitModule* module = nullptr;
  if (UnitObj && UnitObj->TL > 0 && set.NumLaser >= 0 && set.NumLaser < UnitObj->TL) {
    module = &UnitObj->Modules[set.NumLaser];
    x = module->P1 - 5 * std::log10(set.PulseNs * 0.001);
  }
  int c;
  if (Opt.ModeZ || set.Options.lowM || (module && module->FPl != 0)) {
    c = set.Sum > 0 ? static_cast<int>(std::min(set.ScaleAVR / set.Sum, 65535.0)) : 0;
    if (GainRatio > 1 && 5 * std::log10(GainRatio) + 2 < x) c /= 4;
  } else {
    c = set.ScaleAVR / 4;
  }
  if (set.Fast) c /= 4;
  return c;
}

double TZD41::EstimateTime(const TParametersMF& set, int averages) const {
  // The chunk time per average: one sweep of the range per cycle series.
  const double perAverage = set.LmaxNs * 1e-9 * set.Serial;
  double p = perAverage * averages;
  const double b = BaseInterval();
  double q = 500.0 * set.RefreshStepIndex(-1);
  if (b > 0 && set.Takt > 0 && set.Serial > 0) q += std::trunc((set.L2 - set.L1) / (b * set.Takt / set.Serial));
  if (set.Options.vG) {
    p += perAverage * ExtraPassSweeps(set);
    q += 500;
  }
  const double k = Opt.vA ? 7.0 : 5.0;
  double t = set.Takt > 0 && Granularity > 0 ? p * (k / set.Takt / Granularity + 1) : p;
  const int rate = Port ? Port->GetRate() : 0;
  if (rate > 0) t += 3 * q / (rate * 0.1);
  return t;
}

double TZD41::EstimateTime(const TParametersMF& set) const {
  return EstimateTime(set, static_cast<int>(set.ScaleAVR) * set.AVR);
}

int TZD41::ChunksForTime(const TParametersMF& set, double seconds) const {
  const double a = 1.1 * ChunkTime(set);
  // Without a chunk time there is nothing to count: 0 lets the caller use its own estimate.
  if (!(a > 0)) return 0;
  const double b = std::round(seconds / a);
  const double c = b - (EstimateTime(set, static_cast<int>(std::min(b * set.ScaleAVR, 2e9))) - seconds) / a;
  if (!(c > INT_MIN) || !(c < INT_MAX)) return 0;
  return static_cast<int>(c);
}

int TZD41::ChunksForTime(const TParametersMF& set, int seconds) const {
  return ChunksForTime(set, static_cast<double>(seconds));
}
