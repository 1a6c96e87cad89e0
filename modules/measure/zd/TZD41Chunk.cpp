// One chunk of sweeps into an acquisition: the layout of its parts from the host's view
// request, the reads, the zero and noise levels, the spike filter and the correction of
// the receiver's tail after strong peaks, the kept accumulator that carries averaging
// beyond the instrument's own capacity, and the extra gain passes taken at the start.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TZD41.h"

namespace {
// Clamps before the cast, since converting an out-of-range double to int is undefined. The negated
// comparison also catches NaN, which gives INT_MIN.
int Trunc(double x) {
  if (!(x > INT_MIN)) return INT_MIN;
  if (!(x < INT_MAX)) return INT_MAX;
  return static_cast<int>(x);
}

// Zero, negative values and NaN give 0; too large values saturate.
std::uint32_t TruncU32(double x) {
  if (!(x > 0)) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(x);
}

// A step of 1 stays 1, because the noise estimate, the spike filter and the tail correction run
// only at step 1; 3 becomes 4.
int EvenUp(int step) { return step > 1 && step % 2 ? step + 1 : step; }

// Every field of a set, texts and options included (the set itself cannot be copied: it
// owns its flags section, which the extra passes do not need).
void CopyParameterSet(TParametersMF& to, const TParametersMF& from) {
  to.Model = from.Model;
  to.Unit = from.Unit;
  to.Name = from.Name;
  to.GI = from.GI;
  to.BC = from.BC;
  to.Lmax = from.Lmax;
  to.LmaxNs = from.LmaxNs;
  to.L1 = from.L1;
  to.L2 = from.L2;
  to.dL = from.dL;
  to.Serial = from.Serial;
  to.Takt = from.Takt;
  to.Sum = from.Sum;
  to.Pulse = from.Pulse;
  to.PulseNs = from.PulseNs;
  to.flTime = from.flTime;
  to.ScaleAVR = from.ScaleAVR;
  to.AVR = from.AVR;
  to.TimeS = from.TimeS;
  to.FastMs = from.FastMs;
  to.Fast = from.Fast;
  to.PointMul = from.PointMul;
  to.NumLaser = from.NumLaser;
  to.WL = from.WL;
  to.Options = from.Options;
}
}  // namespace

// Turns the view's times into point ranges and steps for the main, low and high parts, and places
// the noise stretch. It uses Serial, Takt and WindowPoints, so ApplyParameters must have run for
// the same set.
void TZD41::LayoutSections(TLinCode& A, const TRangeView& V) {
  A.Clear();
  const int S = std::max<int>(Serial, 1);
  auto P = [&](double t) { return static_cast<long long>(TimeToPoint(t, 0)) * S; };
  long long p0 = P(V.ViewStart), p1 = P(V.ViewEnd), p2 = P(V.WholeStart), p3 = P(V.WholeEnd);
  if (p1 > p0) p1 += 2;
  if (p3 > p2) p3 += 2;
  const long long top = WindowPoints;
  p0 = std::min(p0, top);
  p1 = std::min(p1, top);
  p2 = std::min(p2, top);
  p3 = std::min(p3, top);
  // The main range is cut to lie inside the whole range, after both were cut to the window.
  p0 = std::max(p0, p2);
  p1 = std::min(p1, p3);

  const double b = BaseInterval();
  // Only a negative start offset counts: it shortens the noise stretch below, while a positive one
  // is taken as 0.
  int d = b > 0 && Takt > 0 ? Trunc(StartOffset() / b / Takt * S) : 0;
  if (d > 0) d = 0;
  const int e = TimeToPoint(V.Limit, PointsPerSeries);
  A.NoiseStart = e * S;
  A.NoiseLength = WindowPoints + d + S * (Skipped - 1) - e * S;

  // In percent mode 50 with a capacity of 15360 asks for 7680 points. The product is formed in 64
  // bits so that it cannot overflow an int.
  const long long g = V.Mode == TRangeView::kPercent ? static_cast<long long>(V.PointCount) * Capacity / 100
                                                       : V.PointCount;
  // A point count of 0 (or a percentage that comes to no point) asks for no points: the
  // main part keeps its place with no count, and no outer parts are laid out.
  const long long D = std::max(p1 - p0, 0LL);
  if (g > 0) {
    // The division rounds up so that no more than g points are needed: 10000 points with g = 4000
    // give step 3, which EvenUp makes 4, and so 2500 points.
    int step = static_cast<int>(std::max((D - 1) / g + 1, 1LL));
    if (Opt.ModeZ && step == 1 && V.Mode == TRangeView::kWindow) step = 2;
    step = EvenUp(step);
    A.Main.Step = step;
    A.Main.Count = static_cast<std::int32_t>(D / step + (D % step ? 1 : 0));
  } else {
    A.Main.Step = static_cast<std::int32_t>(std::max(D, 1LL));
    A.Main.Count = 0;
  }
  A.Main.Start = static_cast<std::int32_t>(p0);

  if (V.Mode == TRangeView::kWindow && g > 0) {
    const long long W = std::max(p3 - p2, 0LL);
    const int h = EvenUp(static_cast<int>(std::max((W - 1) / g + 1, 1LL)));
    A.Low.Step = h;
    A.Low.Count = static_cast<std::int32_t>(std::max((p0 - p2) / h, 0LL));
    A.Low.Start = static_cast<std::int32_t>(p2);
    A.Low.Allocate();
    // The low part's count was rounded down, so it may stop short of p0. The main part therefore
    // starts where the low part ends, and its count is worked out again from there.
    A.Main.Start = A.Low.End();
    A.Main.Count = static_cast<std::int32_t>(std::max((p1 - A.Main.Start) / A.Main.Step, 0LL));
    A.High.Step = h;
    A.High.Count = static_cast<std::int32_t>(std::max((p3 - p1) / h, 0LL));
    A.High.Start = static_cast<std::int32_t>(p1);
    A.High.Allocate();
  }
  A.Main.Allocate();
  if (V.Mode == TRangeView::kExtra) A.LowerLevel = 1;
}

// The three reads share FullScale and LowerLevel, and the main part comes last. The answer is the
// main part's alone; ProcessChunk relies on the error byte instead.
int TZD41::ReadSections(TLinCode& A) {
  LastOverlap = -1;
  auto read = [&](TDimCode& part) {
    if (part.Count <= 0) return 1;
    part.Data.resize(static_cast<std::size_t>(part.Count));
    return ReadTrace(part.Start, part.Step, part.Count, part.Data.data(), &A.FullScale, &A.LowerLevel);
  };
  read(A.Low);
  read(A.High);
  return read(A.Main);
}

// Takes a laid-out accumulator through scaling, reading, zero and noise levels, filtering,
// accumulation and linearizing, in that order. Answers 0 once the error byte is set.
int TZD41::ProcessChunk(TLinCode& A) {
  if (error) return 0;
  const double fullScale = Adc ? Adc->FullScale : 0;
  Scale.FullScaleSum = TruncU32(fullScale * SweepCount * Sum);
  // With full scale 255, 1000 sweeps and Sum 1 the sums are 255000 and 256000. The first needs 18
  // bits, so Normalize shifts left by 6 and the normalized full scale is 16320000.
  Scale.ZeroSum = TruncU32(Sum * SweepCount + static_cast<double>(Scale.FullScaleSum));
  Scale.Wide = 0;
  // Half the bits of sweeps times step are added to the bits of one full-scale value. With 4095
  // and Sum 1 (12 bits) the wide form starts at a product of 4194304: 11.5 + 12 exceeds 23.
  // Normalize must see the choice, so it comes after.
  if (Opt.sseMode && A.Main.Count != 0 &&
      TSumScale::BitCount(static_cast<std::uint64_t>(SweepCount) * static_cast<std::uint64_t>(std::max(A.Main.Step, 0))) *
                  0.5 +
              TSumScale::BitCount(TruncU32(fullScale * Sum)) >
          23)
    Scale.Wide = 1;
  Scale.Normalize();

  const int kind = std::clamp(PassKind, 0, 2);
  auto zeroRead = [&] {
    ReadZero(A.NoiseStart, 1, A.NoiseLength, &A.Zero, &A.Noise, &A.FullScale);
    if (A.FullScale != 0) ZeroLevel[kind] = static_cast<double>(A.Zero) / A.FullScale;
  };
  // An extra pass asks the instrument for its zero level before the data. A normal pass at step 1
  // estimates from the data first, and asks only if Zero is still 0.
  if (kind != kNormalPass) zeroRead();
  ReadSections(A);
  if (error) return 0;
  if (kind == kNormalPass && A.Main.Step == 1) {
    A.EstimateNoise();
    A.NoiseRms();
  }
  if (A.Zero == 0) zeroRead();

  // Both corrections use Zero and Noise, so they follow the level reads. They exclude each other:
  // the spike filter needs hwFilter set, the tail correction needs it 0.
  FilterSpikes(A);
  if (UnitObj && UnitObj->tBE > BaseInterval() * PulseCode) CorrectTail(A);

  A.Sweeps = SweepCount;
  // The old Kept is added before the new one is taken, so Kept carries the whole history. Both
  // happen before Scale and Linearize, otherwise kept data would be linearized again with each
  // later chunk.
  if (Kept) A.Accumulate(*Kept);
  const int perChunk = std::max(AccPerChunk, 1) * std::max(PulsesPerAcc, 1);
  // With 4 accumulations per chunk, 16 pulses each and a target of 64 chunks, this holds from 4096
  // to 4159 sweeps.
  if (static_cast<int>(SweepCount / static_cast<std::uint32_t>(perChunk)) == TargetChunks) {
    if (!Kept) Kept = new TLinCode;
    Kept->Assign(A);
  }

  if (UnitObj) {
    A.Scale = UnitObj->GainRatio();
    if (UnitObj->ModuleFlag) {
      double c = UnitObj->LevelCorrection(false, 0);
      if (c != 0) A.Scale /= c;
      A.Linearize(0, 0);
    } else {
      A.Linearize(UnitObj->LF, UnitObj->LF2);
    }
  }
  return error == 0 ? 1 : 0;
}

// Replaces each point by the mean of the last S points where the signal is steady, and by a milder
// value where it jumps. A pulse edge thus keeps its height instead of being spread over the
// window.
void TZD41::FilterSpikes(TLinCode& A) {
  const int S = Serial;
  if (A.Main.Step != 1 || Opt.hwFilter == 0 || S < 3) return;
  std::vector<std::uint32_t>& data = A.Main.Data;
  // The last two points are held back because the loop looks ahead to t + 2.
  const int n = std::min<int>(A.Main.Count, static_cast<int>(data.size())) - 2;
  if (n <= S) return;
  auto v = [&](int i) -> std::int64_t { return static_cast<std::int32_t>(data[static_cast<std::size_t>(i)]); };
  const std::int64_t lim = Scale.NormFullScale / 500u;
  const std::int64_t e = 10 * static_cast<std::int64_t>(static_cast<std::int32_t>(A.Noise));
  const std::int64_t zero = static_cast<std::int32_t>(A.Zero);
  const TUnitModule* module = UnitObj ? UnitObj->CurrentModule() : nullptr;
  const bool multimode = module && module->Code[0] == 'M';
  std::int64_t sum = 0;
  for (int i = 1; i <= S; ++i) sum += v(i);
  std::vector<std::int64_t> out(static_cast<std::size_t>(n), 0);
  for (int t = S; t < n; ++t) {
    // This is also the change of the window sum when it moves one point on, so the sum is updated
    // with it at the end of the loop.
    const std::int64_t a = v(t + 1) - v(t - S + 1);
    const std::int64_t b = v(t + 2) - v(t - S + 2);
    // The smaller of two neighbouring changes is tested, so a single outlying point does not by
    // itself reject the mean.
    const std::int64_t u = std::llabs(a) < std::llabs(b) ? a : b;
    const std::int64_t mean = sum / S;
    // The tolerance grows with the distance from zero, up to 1/500 of full scale, plus ten times
    // the noise. A distance of 64000 with noise 10 gives w = 1100 and w34 = 850, so a rise is
    // judged more strictly than a fall.
    std::int64_t w = std::min<std::int64_t>(std::llabs(mean - zero) / 64, lim);
    if (multimode) w >>= 2;
    std::int64_t w34 = (3 * w) >> 2;
    w += e;
    w34 += e;
    if (u < w34 && -u < w) {
      out[static_cast<std::size_t>(t)] = mean;
    } else {
      const int c = (S + 1) / 2;
      if (std::llabs(v(t + 1) - v(t - c + 1)) < w34)
        out[static_cast<std::size_t>(t)] = (v(t) + v(t - 1)) / 2;
      else
        out[static_cast<std::size_t>(t)] = v(t);
    }
    sum += a;
  }
  // Results were collected apart so that every window saw unfiltered points. Points before S and
  // the last ones keep their raw values.
  for (int t = n - S / 2; t >= S; --t) data[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(out[static_cast<std::size_t>(t)]);
}

// Looks for a strong peak followed, a points later, by a raised level, lifts the dip in that later
// stretch and smooths the rest. It works in place, so later steps see values already changed.
void TZD41::CorrectTail(TLinCode& A) {
  if (PassKind != kNormalPass || A.Main.Step != 1 || A.Main.Count < 100 || Opt.hwFilter != 0 || Takt < 1) return;
  const int S = Serial;
  const int k = S / Takt;
  const double base = BaseInterval();
  if (k < 1 || !UnitObj || !(base > 0) || PulseCode > UnitObj->Tfrc / base + 1) return;
  std::vector<std::uint32_t>& data = A.Main.Data;
  const int n = std::min<int>(A.Main.Count, static_cast<int>(data.size()));
  auto q = [&](int i) -> std::int64_t { return static_cast<std::int32_t>(data[static_cast<std::size_t>(i)]); };
  auto set = [&](int i, std::int64_t x) { data[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(x); };
  // With a pipeline delay of 5, Serial 4 and Takt 2 the distance is 18 points, k is 2 and b is 9.
  const int a = (Adc->PipelineDelay + 4) * S / Takt;
  const int b = std::max(a / k, 1);
  const int c = Trunc(n * 0.9 - a);
  const std::int64_t z = static_cast<std::int32_t>(A.Zero);
  const std::int64_t noise = static_cast<std::int32_t>(A.Noise);
  const std::int64_t E = 9 * noise;
  const std::int64_t G = std::min<std::int64_t>(z + 9009 * noise, 0x7FFF0000);
  int d = 5;
  // Every index below stays inside the main part: the candidate's stretch is cut at its
  // end, and the last smoothing pass looks at q[x + 1] only while x + 1 is in it.
  for (int j = 0; j < c && j + 1 < n;) {
    // A candidate must stand nine times the noise above zero and be followed by a lower point.
    const std::int64_t h = q(j);
    if (h > 0x7FFF0000 || h < E + z || q(j + 1) >= h) {
      ++j;
      continue;
    }
    const int i = a + j;
    if (i >= n || i - k < 0) {
      ++j;
      continue;
    }
    const std::int64_t l = q(i);
    // The level a points on must itself be clear of the noise, and the peak must be at least twice
    // as high above zero as that level.
    if (!(E + z <= l && l <= G && h - l >= l - z && h - l > 0)) {
      ++j;
      continue;
    }
    const std::int64_t m = q(i - k);
    if (!(z < m && m <= G && (h - l) / b >= m - l)) {
      ++j;
      continue;
    }
    std::int64_t s = 0;
    for (int r = 0; r <= k; ++r) s += q(i - r) / (k + 1);
    int o = 0;
    // Finds where the peak has dropped to about the level m; o stays 0 when it does not within the
    // stretch, and then no lifting is done.
    for (int r = 1; r <= a - 2 * k - 1 && j + r < n; ++r)
      if (q(j + r) - m < E / 3) {
        o = r;
        break;
      }
    if (o) o += j;
    if (2 * a < j)
      for (int x = std::max(k + d, 1); x < j - 2; ++x) set(x, q(x - 1) / 2 + q(x) / 2);
    if (static_cast<long long>(j) * o > 0) {
      const std::int64_t t = m / 2 + l / 2;
      // The floor lies five sixths of the way from zero to the higher of the two level estimates:
      // with zero 1000 and level 7000 it is 6000.
      const std::int64_t L = (std::max(s, t) * 5 + z) / 6;
      // The lifted stretch is the peak's own stretch, j to o, moved on by a. Each point is raised
      // to the floor and then blended with its already corrected neighbour.
      for (int x = std::max(a + j - 2, 1); x <= a + o && x < n; ++x) {
        set(x, std::max(q(x), L));
        set(x, static_cast<std::int64_t>(0.6 * static_cast<double>(q(x - 1)) + 0.4 * static_cast<double>(q(x))));
      }
      d = o - k;
    }
    // The jump clears the corrected stretch, which ends before j + 2a, so corrected points are not
    // taken for new peaks.
    j += 2 * a + 1;
  }
  // The remaining smoothing skips steps of nine times the noise or more and points just before a
  // rise, so events stay sharp.
  for (int x = std::max(d, 1); x < n - 1; ++x)
    if (std::llabs(q(x - 1) - q(x)) < E && q(x + 1) < E + q(x)) set(x, q(x - 1) / 2 + q(x) / 2);
}

// Runs one complete chunk by itself and waits for it. The caller sets PassKind first, since
// ProcessChunk chooses its zero handling by it. The accumulator is created on first use and stays
// with the caller's field.
int TZD41::ExtraPass(TLinCode** cell, TParametersMF* set, TRangeView* view) {
  TRangeView local;
  if (!view) {
    local.Mode = TRangeView::kFull;
    view = &local;
  }
  if (!set) set = Params;
  ApplyParameters(*set);
  StartPulses(set->dL, set->Serial, set->Takt, set->Sum);
  FillRangeView(*view);
  if (!*cell) *cell = new TLinCode;
  LayoutSections(**cell, *view);
  WaitChunk(*set);
  return ProcessChunk(**cell);
}

double TZD41::SwitchFactor() const {
  const TUnitModule* module = UnitObj ? UnitObj->CurrentModule() : nullptr;
  // Without a module the exponent is 0 and the factor 1, so StartMeasure's test for more than 1
  // fails.
  return std::pow(10.0, 0.2 * (module ? module->swP_5dBx2 / 2 : 0.0));
}

// Takes the extra gain passes first, each to its end, then starts the normal pass and returns
// without waiting. A null trace keeps the pass list and accumulators already there.
void TZD41::StartMeasure(TSorData* trace) {
  if (trace) {
    // A new measurement: the pass list of its sampling phases and gain passes, and no
    // accumulator left from a measurement that did not end through a read step.
    ReleaseAccumulators();
    const int columns = static_cast<int>(std::min<std::uint32_t>(Params->Options.hPoints, kMaxPhases - 1)) + 1;
    const int rows = 1 + (Params->Options.vG ? 1 : 0) + (Params->Options.vM ? 1 : 0);
    Passes = new TMLinCode(columns, rows);
  }
  if (!Passes) Passes = new TMLinCode(1, 1);
  TParametersMF& D = *Params;
  TParametersMF L;
  // The extra passes change their options in the copy L, while D keeps the normal pass's settings.
  CopyParameterSet(L, D);
  double a = -1.0;
  GainRatio = 1.0;
  if ((!D.Fast || Vf) && UnitObj) {
    if (D.Options.vP && SwitchFactor() > 1) {
      D.Options.lowPower = 0;
      L.Options.lowPower = 1;
      GainRatio *= SwitchFactor();
    }
    if (D.Options.vG) {
      L.Options.lowG = 1;
      D.Options.lowG = 0;
      GainRatio = UnitObj->GainFactor(1);
    }
    if (D.Options.vM && UnitObj->dM > 0) {
      L.Options.lowM = 1;
      D.Options.lowM = 0;
      if (GainRatio > 1) {
        // A non-negative a marks that a second extra pass may follow and holds its gain factor.
        // The first pass then runs with lowM but without lowG.
        a = GainRatio;
        L.Options.lowG = 0;
      }
      GainRatio = UnitObj->LevelCorrection(false, 0);
    }
    if (GainRatio > 1) {
      TRangeView V1;
      V1.Mode = TRangeView::kExtra;
      PassKind = kFirstExtraPass;
      L.ScaleAVR = static_cast<std::uint16_t>(ExtraPassSweeps(L));
      L.Options.vA = L.Options.vZ = L.Options.vA2 = 0;
      ExtraPass(&Extra1, &L, &V1);
      if (Extra1) Passes->Add(*Extra1, 1, -1);
    }
    // The second pass needs the first one's fill to decide; without it there is none.
    if (a >= 0 && Extra1) {
      TRangeView V2;
      V2.Mode = TRangeView::kExtra;
      PassKind = kSecondExtraPass;
      L.Options.lowG = 1;
      // The second pass gets a quarter of the sweeps, 400 becoming 100; the signed cast keeps a
      // negative count negative.
      L.ScaleAVR = static_cast<std::uint16_t>(static_cast<std::int16_t>(L.ScaleAVR) >> 2);
      L.Options.vA = L.Options.vZ = L.Options.vA2 = 0;
      const double f = Extra1->FillRatio();
      // With a = 4, a fill ratio up to 0.25 makes the second pass needless: the first is rescaled
      // by 4 instead of being measured again at another gain.
      if (f <= 1 / a) {
        Extra1->CorrectedFullScale = TruncU32(a * Extra1->CorrectedFullScale);
        Extra1->FullScale = TruncU32(Extra1->FullScale * a);
        Extra1->Scale /= a;
        Extra1->GainProduct *= a;
      } else {
        GainRatio = UnitObj->GainFactor(1);
        ExtraPass(&Extra2, &L, &V2);
        if (Extra2) Passes->Add(*Extra2, 2, -1);
      }
      L.Options.lowG = 0;
      D.Options.lowG = 0;
    }
  }
  PassKind = kNormalPass;
  // The extra passes left their own set applied, so the normal one must be applied again before
  // the pulses start.
  ApplyParameters(D);
  StartPulses(D.dL, D.Serial, D.Takt, D.Sum);
}

// The pointers are cleared because ProcessChunk, ExtraPass and StartMeasure take null to mean not
// yet made, and the destructor deletes them again.
void TZD41::ReleaseAccumulators() {
  delete Passes;
  delete Kept;
  delete Extra1;
  delete Extra2;
  Passes = nullptr;
  Kept = Extra1 = Extra2 = nullptr;
}
