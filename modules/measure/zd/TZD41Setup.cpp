// The measurement set-up of a ZD device: options, sampling window, averaging numbers,
// the set-up commands, the start of a chunk of sweeps and the wait for it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/system/TLogFile.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TZD41.h"

namespace {
// Limits x to the int range first, as casting a value outside it is undefined. NaN fails the first
// comparison and gives INT_MIN.
int Trunc(double x) {
  if (!(x > INT_MIN)) return INT_MIN;
  if (!(x < INT_MAX)) return INT_MAX;
  return static_cast<int>(x);
}

void Refuse(const char* why) {
  if (g_Log) g_Log->Error('M', "measurement set-up refused: ", why);
}
}  // namespace

double TZD41::ChunkTime(const TParametersMF& set) { return set.LmaxNs * 1e-9 * set.ScaleAVR * set.Serial; }

// Plans the window and the averaging, then has SetMeasure send them. PulseNs and ScaleAVR in set
// may come back changed, so the caller must go on with the same object.
int TZD41::ApplyParameters(TParametersMF& set) {
  if (!UnitObj || std::strcmp(set.Unit.c_str(), UnitObj->ID.c_str()) != 0) {
    error = measure_error::kParameterFile;
    return 0;
  }
  // The cycle and the sample step divide the window and Sum divides the granularity:
  // a set without them cannot be measured.
  if (set.Serial < 1 || set.Takt < 1 || !(set.Sum > 0)) {
    Refuse("sampling cycle, step or sum not above 0");
    error = measure_error::kParameterFile;
    return 0;
  }
  TargetChunks = 64;
  // Rounds an odd end address up to an even one: 0x1233 becomes 0x1234, and 0x1234 stays.
  FirstWord = (Record.EndAddress + 1) & ~1;
  if (EA == 0) EA = FirstWord;
  Capacity = (NumOvl * 8192 - FirstWord) * (set.Options.ModeZ ? 2 : 1);
  if (Capacity < set.Serial * 8) {
    // The program ends where the trace would have to be: no room to plan sections in.
    Refuse("the instrument program leaves no trace memory");
    error = measure_error::kSetUp;
    return 0;
  }

  UnitObj->CurModule = set.NumLaser;
  UnitObj->GainSwitch = static_cast<std::int16_t>(set.Options.lowG);
  UnitObj->LowPower = static_cast<std::int16_t>(set.Options.lowPower);
  UnitObj->ModuleFlag = static_cast<std::int16_t>(set.Options.lowM);
  Adc->FilterCode = static_cast<std::int16_t>(set.Options.hwFilter);
  Adc->Spare2 = 0;

  Opt = set.Options;
  Opt.vA = set.AVR < 16 ? 0 : static_cast<std::uint32_t>(static_cast<std::int16_t>(Opt.vA & 0xFFFF));
  Opt.vZ = set.AVR < 2 ? 0 : static_cast<std::uint32_t>(static_cast<std::int16_t>(Opt.vZ & 0xFFFF));

  const TUnitModule* module = UnitObj->TL > 0 ? UnitObj->CurrentModule() : nullptr;
  if (module && module->Tmax < set.PulseNs) set.PulseNs = module->Tmax;
  const double b = BaseInterval();
  // The 0.125 forgives a pulse slightly short of a whole count: 3.9 intervals give 4, but 3.8 give
  // 3.
  PulseCode = Trunc(set.PulseNs / b + 0.125);

  if (Opt.twoK) SelectChannel(static_cast<std::uint8_t>(3 * Opt.twoK));
  // Has to follow the unit fields, the filter code and PulseCode, since TZD49 builds its control
  // word from them.
  SelectWavelength();

  dL = set.dL;
  Serial = set.Serial;
  Takt = set.Takt;
  Sum = set.Sum;
  Gap = 0;
  StartOffs = 0;
  Skipped = 0;

  // TimeToPoint works from Takt and StartOffs, so the new step must be stored and the offset
  // zeroed before P is called.
  auto P = [&](double t) { return TimeToPoint(t, 0); };
  int s = P(0) + 1;
  int f = P(set.LmaxNs) + s;
  int g = Capacity / Serial;
  int h = std::max(P(set.L1) - 30, 0);
  int l = P(set.L2) + s;
  int m = P(0) - 1;
  Opt.ModeZ = set.Options.ModeZ;

  // The range from h to the end fits, so h moves back to fill the capacity: f 5000, h 2000 and g
  // 4000 give a window from 1000 to 5000.
  if (f - h < g) {
    l = f;
    h = std::max(f - g, 0);
  } else {
    // The capacity left over goes to Skipped as an odd count, and Gap spans the rest: g 6000, h
    // 500, l 4500 and f 10000 give Skipped 1999 and a Gap of 3501 * Takt.
    Skipped = ((g - (l - h)) / 2) * 2 - 1;
    if (Skipped < 0) {
      Skipped = 0;
      l = g - m;
    }
    Gap = (f - l - Skipped) * Takt;
  }
  int k = ((l - h) / 4) * 4 - 1;
  PointsPerSeries = k;
  StartOffs = Takt * h + (Passes ? 4 * Passes->Column : 0);
  WindowPoints = Serial * k;
  // SetMeasure sends StartOffs / 4, so the rounding here keeps the planned start equal to the one
  // sent.
  StartOffs = (StartOffs / 4) * 4;
  Gap = (Gap / 4) * 4;

  // At least one pulse per accumulation: a Sum above the granularity would give none.
  int ppa = std::min<int>(set.ScaleAVR, Trunc(Granularity / Sum));
  // With FullScale 4095 and Sum 1, 20 pulses would reach 81900, so ppa drops to 16.
  if (Trunc(Adc->FullScale * static_cast<double>(ppa) * Sum) > 65520) ppa = Trunc(65520 / (Adc->FullScale * Sum));
  PulsesPerAcc = std::max(ppa, 1);
  AccPerChunk = std::max(set.ScaleAVR / PulsesPerAcc, 1);
  // A ScaleAVR of 1000 at 15 pulses makes 66 accumulations, so 990 is written back and ChunkTime
  // matches the sweeps started.
  set.ScaleAVR = static_cast<std::uint16_t>(AccPerChunk * PulsesPerAcc);

  RingPos = static_cast<std::uint32_t>(RingStart);
  TraceBase = static_cast<std::uint32_t>(FirstWord);
  int r = SetMeasure();
  SweepCount = 0;
  return r;
}

// With s above 0, points from s on lie behind the gap, and a time inside it gives s. For b 1, Takt
// 2, no offsets, s 100 and Gap 50, time 230 gives 100 and 270 gives 110.
int TZD41::TimeToPoint(double t, int s) {
  const double b = BaseInterval();
  const double s0 = StartOffset();
  if (s > 0) {
    double d = s0 + (s * Takt + StartOffs) * b;
    if (t >= d) {
      if (t < d + b * Gap) return s;
      return Trunc(((t - d) / b - Gap) / Takt + s);
    }
  }
  return Trunc(((t - s0) / b - StartOffs) / Takt);
}

double TZD41::StartOffset() {
  const double t = BaseInterval();
  const TUnitModule* module = UnitObj ? UnitObj->CurrentModule() : nullptr;
  double d = module ? module->dT_mx10 : 0;
  // The integer division counts Takt in whole fours: a step of 2 adds nothing, a step of 8 adds 8
  // intervals.
  return FixedDelay + t * ((Takt / 4) * 4 + PulseCode) - Adc->ConverterDelay(t) - d;
}

// The second group of commands goes out after the device has answered the first. Success means
// that both replies arrived; their values are not looked at.
int TZD41::SetMeasure() {
  if (error) return 0;
  bool ok = false;
  {
    Port->WriteByte(0x81);
    Port->WriteByte(static_cast<std::uint8_t>(Serial));
    Port->WriteWord(static_cast<std::int16_t>(PulseCode));
    Port->WriteByte(static_cast<std::uint8_t>(PulsesPerAcc));
    std::uint8_t reply = 0;
    if (Port->ReadByte(&reply)) {
      Port->WriteByte(0x82);
      Port->WriteWord(static_cast<std::int16_t>(RingPos));
      Port->WriteWord(static_cast<std::int16_t>(TraceBase));
      Port->WriteWord(static_cast<std::int16_t>(PointsPerSeries));
      Port->WriteByte(static_cast<std::uint8_t>(Opt.vA));
      Port->WriteWord(static_cast<std::int16_t>(StartOffs / 4));
      Port->WriteByte(static_cast<std::uint8_t>(Opt.vZ));
      Port->WriteByte(0x90);
      Port->WriteWord(static_cast<std::int16_t>(RingPos));
      Port->WriteWord(static_cast<std::int16_t>(TraceBase));
      Port->WriteWord(static_cast<std::int16_t>(WindowPoints));
      ok = Port->ReadByte(&reply) != 0;
    }
  }
  if (!ok) {
    LogStep("set_meas", static_cast<int>(SweepCount));
    error = measure_error::kSetUp;
    return 0;
  }
  return 1;
}

// Common combinations have a one-byte command; others send 0x8F with half the step and the sum, so
// takt 16 and sum 8 give 0x8F, 8, 8. The accumulation count follows, high byte first.
void TZD41::StartPulses(double, int serial, int takt, double sum) {
  if (error) return;
  std::uint8_t b[6];
  int n = 0;
  if (sum == 4 && takt == 8) {
    b[n++] = 0x89;
  } else if (sum == 2 && takt == 4) {
    b[n++] = 0x88;
  } else if (takt == 2 && sum == 1 && (serial == 1 || serial == 2 || serial == 4)) {
    b[n++] = serial == 1 ? 0x84 : serial == 2 ? 0x86 : 0x8A;
  } else {
    b[n++] = 0x8F;
    b[n++] = static_cast<std::uint8_t>(takt / 2);
    b[n++] = static_cast<std::uint8_t>(Trunc(sum));
  }
  b[n++] = static_cast<std::uint8_t>(AccPerChunk >> 8);
  b[n++] = static_cast<std::uint8_t>(AccPerChunk & 0xFF);
  SendBytes(b, n);
  // The mask wraps the position, which needs RingMask to be a power of two less one: with 511, 500
  // + 66 becomes 54.
  if (Opt.vA) RingPos = (RingPos + static_cast<std::uint32_t>(AccPerChunk)) & RingMask;
}

int TZD41::WaitChunk(const TParametersMF& set) {
  if (error) return 0;
  bool ok = false;
  if (Port) {
    // Allows 2.5 times the chunk time, counted in polls: 0.4 s at 50 ms a slice gives 21. The cap
    // bounds the loop for very long chunks.
    double slices = 2.5 * ChunkTime(set) * 1000 / std::max(WaitSliceMs, 1);
    int polls = Trunc(std::min(slices, 1e6)) + 1;
    // In these forms the word received is itself the device's count; otherwise a byte signals the
    // end and the count is asked for afterwards.
    if (AccessForm == 1 || AccessForm == 2) {
      for (int i = 0; i < polls && !ok; ++i) {
        std::int16_t w = 0;
        if (Port->ReadWord(&w)) {
          DeviceCount = static_cast<std::uint16_t>(w);
          ok = true;
        }
      }
    } else {
      bool signalled = false;
      for (int i = 0; i < polls && !signalled; ++i) {
        std::uint8_t byte = 0;
        signalled = Port->ReadByte(&byte) != 0;
      }
      ok = signalled && Query16(0x00, &DeviceCount) != 0;
    }
  }
  if (!ok) {
    LogStep("wait", static_cast<int>(SweepCount));
    error = measure_error::kWait;
    return 0;
  }
  SweepCount += static_cast<std::uint32_t>(AccPerChunk * PulsesPerAcc);
  return 1;
}
