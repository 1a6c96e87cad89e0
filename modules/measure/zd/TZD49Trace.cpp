// What a ZD measurement writes into the caller's trace: the blocks that depend on the
// parameter set when the measurement is prepared, and after every read the blocks that
// depend on the data; the read step that decides when a measurement (or one chunk
// series) ends.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/sor/TSorData.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TZD49.h"

namespace {
// Converting a double that does not fit an int is undefined, so the ends are cut off first. The
// negated comparisons also catch NaN, which becomes INT_MIN, and therefore -32768 in Trunc16 and 0
// in TruncU16.
std::int32_t Trunc(double x) {
  if (!(x > INT_MIN)) return INT_MIN;
  if (!(x < INT_MAX)) return INT_MAX;
  return static_cast<std::int32_t>(x);
}

std::int16_t Trunc16(double x) { return static_cast<std::int16_t>(std::clamp(Trunc(x), -32768, 32767)); }
std::uint16_t TruncU16(double x) { return static_cast<std::uint16_t>(std::clamp(Trunc(x), 0, 65535)); }

// ReadData casts the item's data to TSorData on the strength of this description, the one
// PrepareTrace gives the copy it embeds.
bool IsTraceItem(const TEmbData1E* item) {
  return item && item->GetData() && std::strcmp(item->GetDescription().c_str(), "SOR") == 0;
}
}  // namespace

// ---- preparing a measurement ----

void TZD41::ApplyMeasParams(TSorData* trace, bool fast) {
  TParametersMF& P = *Params;
  if (Record.ProgramStatus >= 104) P.Options.crcMode = 1;
  if (fast && Vf == 0) P.Options.vG = 0;
  if (UnitObj) {
    if (std::fabs(UnitObj->swG_5dB) < 0.1) P.Options.vG = P.Options.lowG = 0;
    if (std::fabs(UnitObj->dM) < 0.1) P.Options.vM = P.Options.lowM = 0;
  }
  if (fast) {
    // Set to 1 before the call, so that ChunkTime sees a neutral scale and not the count an
    // earlier run left in P.
    P.ScaleAVR = 1;
    P.ScaleAVR = FastSweepCount(P.FastMs, ChunkTime(P), Granularity);
    P.AVR = 1;
  }
  // Comes last because the trace takes over values settled above, such as ScaleAVR in NASF.
  PrepareTrace(P, trace);
}

int TZD41::MeasFull(TSorData* trace, char averaged) { return MeasureWhole(trace, averaged); }

void TZD41::PrepareTrace(TParametersMF& P, TSorData* T) {
  if (!T || !T->GenParams || !T->SupParams || !T->FxdParams || !T->XKMParams) return;
  const TUnitModule* M = nullptr;
  // M stays null when NumLaser is outside 0 to TL - 1; the fields taken from the module then keep
  // what the trace already held.
  if (UnitObj && UnitObj->TL > 0 && P.NumLaser >= 0 && P.NumLaser < UnitObj->TL) M = &UnitObj->Modules[P.NumLaser];
  const bool kind7 = UnitObj && UnitObj->Kind() == 7;
  if (M) {
    T->GenParams->FT = kind7 ? 101 : (M->Code[0] == 'M' ? 651 : 652);
    T->GenParams->NW = static_cast<std::int16_t>(kind7 ? 0 : M->NW);
  }
  T->SupParams->SN = Supplier;
  T->SupParams->MFID = ModelName;
  T->SupParams->OTDR = SerialTxt;
  if (UnitObj) {
    T->SupParams->OMID = UnitObj->ID;
    T->SupParams->OMSN = UnitObj->OMSN;
  }
  char ot[64];
  std::snprintf(ot, sizeof ot, "%s[%03d]", Version.c_str(), static_cast<int>(Record.DevType));
  T->SupParams->OT = ot;

  TSorBlockFixedParameters& F = *T->FxdParams;
  TSorBlockXKMParameters& X = *T->XKMParams;
  F.DTS = static_cast<std::uint32_t>(std::time(nullptr));
  F.NAV = 0;
  if (M) F.AW = M->AW;
  F.SetPulseCount(1);
  if (!F.PWU.empty()) F.PWU[0] = Trunc16(P.Pulse);
  const double spacing = P.Serial > 0 ? BaseInterval() * P.Takt / P.Serial : 0;
  // Each column of Passes samples at its own phase, so the merged points lie closer: two columns
  // halve the spacing.
  F.SetDataSpacing(Passes && Passes->Columns() > 0 ? spacing / Passes->Columns() : spacing, 0);
  F.SetGroupIndex(P.GI);
  F.SetBackscatter(P.BC);
  F.AR = Trunc(NsToTime(P.LmaxNs));
  // AT counts tenths of a second: 30 s is 300. For a fast trace it is replaced below by FastMs /
  // 100, so 500 ms is 5.
  F.AT = static_cast<std::uint16_t>(P.TimeS * 10);

  X.SetFast(P.Fast);
  X.SetTime(P.flTime);
  X.SetFlagBit2(P.Options.hwFilter == 0);
  X.SetFlagBit3(P.Options.lowPower);
  X.ATP0 = TruncU16(NsToTime(P.PulseNs));
  if (UnitObj) X.SetModePWU(UnitObj->GetPhotodiodePower(), 0);
  if (!X.modes.empty()) {
    X.modes[0].SUMC = static_cast<std::int8_t>(Trunc(P.Sum));
    X.modes[0].TAKT = static_cast<std::int8_t>(P.Takt & 0xFF);
    X.modes[0].SER = P.Serial;
  }
  if (M) X.SetFilterLevel(M->FL, 0);
  X.NASF = P.ScaleAVR;
  X.NLSF = 10;
  X.SetNoiseLevelCount(0);
  if (TS != 0 || (UnitObj && UnitObj->U25 != 0)) {
    int value = 0;
    // The value is in tenths of a degree and 0 stands for no reading, so a true 0.0 is not
    // recorded either.
    if (ServiceFunction(12, &value, nullptr) != 0 && value != 0) X.SetTemperatureC(value * 0.1);
  }
  T->live.pointSpacing = F.GetPointSpacingKm();
  T->live.averages = P.AVR;
  T->live.averagingTime = P.TimeS * 10;
  T->live.state = (P.Fast ? 1 : 0) + 1;
  T->live.windowStart = P.L1;
  T->live.windowEnd = P.L2;
  const double ns = F.GetPointSpacingNs(0);
  T->live.pointCount = ns > 0 ? Trunc((P.L2 - P.L1) / ns) : 0;
  if (X.IsFast()) {
    F.AT = static_cast<std::uint16_t>(P.FastMs / 100);
    T->live.averagingTime = P.FastMs / 100;
  }
  // Done at the end so that the copy has the blocks filled above, and taken before the item is
  // added, so it does not contain itself. The count test keeps a second preparation from adding
  // another item.
  if (P.Options.twoK && T->EmbData && T->EmbData->GetCount() == 0) {
    TSorData copy;
    copy.Assign(*T);
    auto* item = new TEmbData1E;
    item->SetTrace(&copy);
    item->SetDescription("SOR");
    T->EmbData->AddItem(item);
  }
}

// ---- the read step ----

void TZD49::ReadData(TSorData& T, TRangeView& hostView) {
  // One read step: it first decides from the sweep counts whether this chunk is the last, since
  // that sets how much is read, then processes the chunk, writes the trace and either starts the
  // next series or finishes.
  TLinCode A;
  if (!Passes) Passes = new TMLinCode(1, 1);
  const TParametersMF& D = *Params;
  const std::uint32_t perChunk = static_cast<std::uint32_t>(std::max(AccPerChunk, 1) * std::max(PulsesPerAcc, 1));
  // A stop or abort the host asked for stays as it is: only a running measurement is
  // ended or sent into a new chunk series here.
  if (!D.Fast && StopFlag == kRunning) {
    // The chunk about to be read is counted in already, and the sum is made in 64 bits so that it
    // cannot wrap and miss the target.
    const std::uint64_t total = std::uint64_t(Passes->SweepSum()) + perChunk;
    if (total >= TargetSweeps()) {
      StopFlag = kStopAfterRead;
    } else if (TS != 1) {
      const std::uint32_t c = SweepCount / perChunk;
      const int columns = std::max(Passes->Columns(), 1);
      // A series ends at whichever count comes first: with 2 columns, TargetChunks 32 and AVR 100,
      // the limits are 64 and 50 chunks, so it ends at 50. The test is for equality, so it has to
      // be made at every chunk.
      if (c == static_cast<std::uint32_t>(columns * TargetChunks) || static_cast<std::uint32_t>(D.AVR / columns) == c)
        StopFlag = kPassEnd;
    }
  }
  // The view is worked on in a copy: the host's request (its mode and point count) stays
  // for the next step, and only what the module fills in goes back.
  TRangeView V = hostView;
  if (StopFlag == kRunning) {
    const std::uint32_t kept = Kept ? Kept->Sweeps : 0;
    // Between refresh counts nothing is asked for. The sweeps in Kept are added so that the count
    // runs on from the data already held.
    if (!D.IsRefreshCount(static_cast<std::int64_t>(SweepCount) + kept)) V.Mode = TRangeView::kNone;
  } else if (StopFlag == kStopAfterRead || StopFlag == kPassEnd) {
    V.Mode = TRangeView::kFull;
  } else {
    V.Mode = TRangeView::kNone;
  }
  FillRangeView(V);
  hostView.Limit = V.Limit;
  hostView.WholeStart = V.WholeStart;
  hostView.WholeEnd = V.WholeEnd;
  // A mode changed above belongs to this step alone; copying V back then would overwrite the
  // host's request.
  if (V.Mode == hostView.Mode) hostView = V;
  LayoutSections(A, V);
  if (Opt.twoK) SelectChannel(3);

  const int r = ProcessChunk(A);
  if (r == 1) {
    Passes->Add(A, 0, -1);
    // Several columns are merged only when the measurement ends; until then the trace is built
    // without this merge.
    if (StopFlag == kStopAfterRead && Passes->Columns() > 1) Passes->Merge(A);
    BuildTrace(&A, &T);
    TEmbData1E* item = Opt.twoK && T.EmbData && T.EmbData->GetCount() > 0 ? T.EmbData->GetItem(0) : nullptr;
    if (IsTraceItem(item)) {
      auto* E = static_cast<TSorData*>(item->GetData());
      SelectChannel(0);
      // Channel 0 is read two points earlier than channel 3. The start is put back before
      // BuildTrace, so the embedded trace gets the same position on the axis as the main one.
      A.Main.Start -= 2;
      A.Zero = 0;
      const int second = ProcessChunk(A);
      A.Main.Start += 2;
      if (second) {
        BuildTrace(&A, E);
        SelectChannel(3);
      }
    }
    if (StopFlag == kPassEnd) {
      if (Passes->Columns() > 1) Passes->Column = Passes->Column + 1;  // the next sampling phase
      ApplyParameters(*Params);
      // Back to running before the test below, which would otherwise take the end of a series for
      // the end of the measurement and release the accumulators.
      StopFlag = kRunning;
    }
  } else {
    // A chunk that could not be processed ends the measurement, even if the target is not reached.
    StopFlag = kStopAfterRead;
  }
  if (StopFlag != kRunning) {
    if (Params->Options.swFilter && T.XKMParams) T.XKMParams->SetFiltered(static_cast<int>(Params->Options.swFilter));
    T.live.state = 0;
    ReleaseAccumulators();
  }
}

// ---- the data-dependent blocks ----

void TZD49::BuildTrace(TLinCode* A, TSorData* T) {
  // Fills the blocks from A, and may run twice in one read: for the main trace and for the
  // embedded one. Without sweeps, or with a block absent, the trace stays as it was.
  if (!A || A->Sweeps == 0 || !T || !T->FxdParams || !T->XKMParams || !T->DataPts) return;
  const double s = PointSpacing();
  if (Extra1) {
    if (Extra2) {
      // Extra2 joins Extra1 before Extra1 joins A. It is then deleted and set to null, so a later
      // call does not splice it again.
      Extra1->Splice(Extra2, 0);
      delete Extra2;
      Extra2 = nullptr;
    }
    // Type 0 joins at the nominal ratio, 1 and 2 estimate it; from 3 on the estimate is
    // made but never taken (the limit only keeps the product inside an int).
    const std::uint64_t type = std::uint64_t(Opt.clcOffs) * (std::uint64_t(Opt.vM) + 1);
    A->Splice(Extra1, static_cast<int>(std::min<std::uint64_t>(type, INT_MAX)));
  }
  TSorBlockFixedParameters& F = *T->FxdParams;
  TSorBlockXKMParameters& X = *T->XKMParams;
  F.NAV = static_cast<std::int32_t>(A->Sweeps);
  if (X.IsFast()) {
    X.SetNoiseLevelCount(0);
  } else {
    const double t = EstimateTime(*Params, static_cast<int>(std::min<std::uint32_t>(A->Sweeps, INT_MAX))) + 0.5;
    // Whole seconds, rounded, in tenths: 12.4 s becomes 12.9 with the half added, then 12, then
    // 120.
    F.AT = static_cast<std::uint16_t>(10 * static_cast<std::uint16_t>(std::clamp(t, 0.0, 65535.0)));
  }
  if (GainRatio >= 2)
    X.SetMaxLevel(A->GainProduct >= 100 ? -50 : -45);
  else
    X.SetMaxFromLinear(0xFFF000);
  if (UnitObj && UnitObj->Kind() == 7) {
    X.SetMaxFromLinear(static_cast<std::uint32_t>(std::pow(10.0, 6.5)));
    X.SetFlagBit14(1);
  }
  // The later setting wins, so SC replaces the levels chosen above. A fast trace takes it only
  // while NextAssemblyFlag is set, and that is used up by one trace.
  if (UnitObj && UnitObj->SC > 0 && !X.IsFast()) X.SetMaxLevel(-UnitObj->SC);
  if (UnitObj && UnitObj->SC > 0 && NextAssemblyFlag) {
    X.SetMaxLevel(-UnitObj->SC);
    NextAssemblyFlag = 0;
  }
  // Has to follow every setting of the maximum level: -50 calls for the factor, -45 does not.
  if (-X.GetMaxLevel() > 46) X.SetScaleFactor(2);
  X.SetZeroLevel(A->ZeroRatio);
  if (!X.modes.empty()) {
    X.modes[0].NPMM = A->Count();
    X.modes[0].AVMM = static_cast<std::int32_t>(A->Sweeps);
  }
  // Thousandths of a dB on the 5 log scale: a gain of 10 gives 5000. SetPowerOffset below takes it
  // times 0.001, as 5 dB.
  const double c = A->LinearityGain > 0 ? 5000 * std::log10(A->LinearityGain) : 0;
  X.LFPO = static_cast<std::uint16_t>(Trunc(c));
  const double e = TSorBlockXKMParameters::LinearToDbOffset(A->SignalToNoise(), 1000);
  if (X.TNL == 0) X.SNL = static_cast<std::uint16_t>(Trunc(c + e));
  X.NASF = static_cast<std::uint16_t>(PulsesPerAcc * AccPerChunk);
  if (!X.IsFast())
    X.AppendNoiseStep(static_cast<std::uint16_t>(Trunc(c + e)), static_cast<std::int32_t>(A->Sweeps));
  if (!X.modes.empty()) {
    X.modes[0].BWU1 = Adc ? Adc->Bandwidth() : 0;
    X.modes[0].BWU2 = static_cast<std::int16_t>(UnitObj ? UnitObj->BW : 0);
  }
  const double f = StartOffset() + BaseInterval() * StartOffs;
  const double o = A->FirstStart() * s + f;
  F.AO = Trunc(NsToTime(o));
  // The distance from the trace's first point to the start of the window; dOwt1 is the same at the
  // far end.
  X.dOwt0 = Trunc16(NsToTime(T->live.windowStart - o));
  X.dOwt1 = Trunc16(NsToTime(T->live.windowEnd - (f + A->End() * s)));

  // Saved before the pulse count changes the list; every part then gets this one pulse width.
  const std::int16_t p = F.PWU.empty() ? 0 : F.PWU[0];
  F.SetPulseCount(A->PartCount());
  std::fill(F.PWU.begin(), F.PWU.end(), p);
  int segment = 0;
  // Adds one part as the next segment. Empty side parts are left out, the main part is written
  // even when empty, and a part beyond the size of NPPW is dropped. An Interleave of 2 halves the
  // main part's spacing.
  auto put = [&](const TDimCode& part, bool main) {
    if (!main && part.Empty()) return;
    if (segment >= static_cast<int>(F.NPPW.size())) return;
    double spacing = s * part.Step;
    if (main) spacing /= std::max(part.Interleave, 1);
    F.SetDataSpacing(spacing, segment);
    F.NPPW[static_cast<std::size_t>(segment)] = part.Count;
    ++segment;
  };
  put(A->Low, false);
  put(A->Main, true);
  put(A->High, false);
  F.NFSF = 100;
  F.SetNoiseFloor(X.GetNoiseMargin());
  if (A->Count() > 0 && A->GainProduct > 0) F.SetPowerOffset(5 * std::log10(A->GainProduct) + c * 0.001);

  TSorBlockDataPoints& DP = *T->DataPts;
  const std::int32_t count = A->Count();
  // A new point count discards the groups, and one with SF 1000 is made below. With the count
  // unchanged the existing group and its SF stay in use.
  if (count != DP.TNDP) {
    DP.TNDP = count;
    DP.TSF = count != 0 ? 1 : 0;
    DP.ClearGroups();
  }
  if (DP.TNDP == 0) return;
  if (DP.GroupCount() == 0) {
    auto group = std::make_unique<TSorBlockDataPoints1SF>();
    group->SF = 1000;
    DP.AddGroup(std::move(group));
  }
  const double maxLinear = TSorBlockXKMParameters::Db5ToLinear(-X.GetMaxLevel());
  // Maps the full scale of A onto the trace's maximum level: a full scale of 2000000 against a
  // maxLinear of 1000000 gives 0.5.
  const double scale = A->CorrectedFullScale != 0 ? maxLinear / A->CorrectedFullScale : 1;
  DP.EditGroup(0, [&](TSorBlockDataPoints1SF& group) {
    // A group that does not hold the trace's points (one read from a file) is made to.
    group.TPS = DP.TNDP;
    group.values.resize(static_cast<std::size_t>(group.TPS));
    // The value is the level in millionths of a dB over the scale factor (1000 is 1.0).
    const double sf = group.SF != 0 ? 1000000.0 / group.SF : 0;
    for (std::int32_t i = 0; i < group.TPS; ++i) {
      // Subtracted as signed 64-bit numbers, so a point below Zero comes out negative: 90 against
      // 100 is -10 and does not wrap.
      const double v = static_cast<double>(static_cast<std::int64_t>(A->GetAt(i)) - static_cast<std::int64_t>(A->Zero));
      const double level = -X.LinearToLevel(v * scale) * sf;
      // With SF 1000, 23.456 dB is stored as 23456. The first clamp keeps the conversion to an
      // integer defined and the second fits 16 bits, so 70000 ends as 65535. A level that is not
      // finite gets that same top value.
      std::int64_t value = std::isfinite(level) ? static_cast<std::int64_t>(std::clamp(level, -1.0, 70000.0)) : 0xFFFF;
      group.values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
    }
  });
}
