// The conversions between the older format's record and a trace in memory.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/sor/TSorData.h"
#include "modules/convert/TTrcData.h"
#include "trace/TrcCalc.h"

namespace {

int16_t ClampI16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// A group's value as thousandths of a dB below the top, the unit of the format's points: the
// scale factor multiplies the value in thousandths, so it becomes value x SF / 1000, to the
// nearest. A scale factor of 0 (or below) gives the top; the result keeps to the 16 bits a
// point has below the top.
int32_t Thousandths(uint16_t value, int16_t sf) {
  if (sf <= 0) return 0;
  if (sf == 1000) return value;
  const int64_t t = (static_cast<int64_t>(value) * sf + 500) / 1000;
  return static_cast<int32_t>(std::min<int64_t>(t, UINT16_MAX));
}

// The number a text starts with (blanks and a '+' allowed before it), read without regard to
// the process locale; 0 when it starts with none.
double LeadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  if (text[i] == '+') ++i;
  double v = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), v);
  return v;
}

// An integer printed with a format, cut to `width` characters.
TString Formatted(const char* format, int value, size_t width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return TString(std::string(buffer).substr(0, width).c_str());
}

// The backscatter coefficient the older instruments assumed for each wavelength.
double BackscatterFor(int nm) {
  switch (nm) {
    case 850: return -70;
    case 1300: return -75;
    case 1310: return -79;
    case 1550: return -81;
    default: return -80;
  }
}

// One noise step per trailing byte 1 .. n-1, each the step AppendNoiseStep appends for that
// byte's level and 4096 x i averages. AppendNoiseStep sums the whole table for every call,
// which grows with the square of n; here each step is split against running sums held by a
// scratch block (its base level the table's level so far, no steps), which gives the same
// steps in time proportional to n.
void AppendTrailingNoiseSteps(TSorBlockXKMParameters* x, const TTrcData& d) {
  TSorBlockXKMParameters scratch;
  scratch.NASF = x->NASF;
  scratch.NLSF = x->NLSF;
  uint16_t level = 0;
  int32_t averages = 0;
  x->GetNoiseSum(x->TNL, level, averages);
  x->noiseSteps.resize(x->TNL);
  for (int32_t i = 1; i < d.n; ++i) {
    scratch.SetNoiseLevelCount(0);
    scratch.SNL = level;
    const uint16_t target = static_cast<uint16_t>(SorTrunc(d.TrailingLevel(i)));
    if (!scratch.AppendNoiseStep(target, 4096 * i - averages)) continue;
    if (x->TNL + scratch.TNL > 65535) continue;  // the steps would not fit the 16-bit TNL
    uint16_t stepLevel = 0;
    int32_t stepAverages = 0;
    scratch.GetNoiseSum(scratch.TNL, stepLevel, stepAverages);
    x->noiseSteps.insert(x->noiseSteps.end(), scratch.noiseSteps.begin(), scratch.noiseSteps.end());
    x->TNL = static_cast<uint16_t>(x->noiseSteps.size());
    level = stepLevel;
    averages += stepAverages;
  }
}

}  // namespace

// ---- the record into a trace ----

bool TTrcData::ToSor(TSorData* trace) const {
  if (!trace) return false;
  int32_t keyCount = 0;
  for (const TTrcEvent& e : events) keyCount += EventKind(e) == 0;
  const int32_t makerCount = static_cast<int32_t>(events.size()) - keyCount;
  if (keyCount > INT16_MAX || makerCount > INT16_MAX) return false;

  const std::string text = FibreText();
  const int32_t count = static_cast<int32_t>(points.size());
  const bool withTrailing = HasTrailingVersion() && n > 0;

  TSorBlockGeneralParameters* g = trace->GenParams;
  g->FT = !text.empty() && text[0] == 'M' ? 651 : 652;
  g->NW = ClampI16(SorTrunc(LeadingNumber(text.size() > 3 ? text.substr(3) : std::string()) * 1000 + 0.5));

  TSorBlockSupplierParameters* s = trace->SupParams;
  s->MFID = model == 500 ? TString("ZD-5-2") : Formatted("ZD-%4d", model, 7);
  s->OTDR = Formatted("%3d", modelSub, 3);
  s->OMID = text.c_str();

  TSorBlockFixedParameters* f = trace->FxdParams;
  f->DTS = static_cast<uint32_t>(DateTime());
  f->AW = ClampI16(g->NW * 10);
  f->SetPulseCount(1);
  f->PWU[0] = ClampI16(SorTrunc(pulseWidth));
  f->NPPW[0] = count;
  f->SetGroupIndex(groupIndex);
  // Without points the spacing has no value: it is left 0.
  const float spacingKm = count ? (traceEnd - traceStart) / static_cast<float>(count) : 0.0f;
  f->SetDataSpacing(trace->DistanceToTime(spacingKm) * 0.2, 0);
  // A start before 0 is a launch cable before the launch connector, saved from a trace with a
  // user offset: the offset comes back, so that the events stand on the points again.
  if (traceStart < 0) g->UO = static_cast<int32_t>(std::lround(-trace->DistanceToTime(traceStart)));
  f->SetBackscatter(BackscatterFor(g->NW));
  f->NAV = static_cast<int32_t>(n) * 4096;
  f->AR = SorTrunc(trace->DistanceToTime(acquisitionRange));
  if (withTrailing) {
    f->NFSF = 50;
    f->SetNoiseFloor(TrailingLevel(n - 1));
  }

  TSorBlockXKMParameters* x = trace->XKMParams;
  if (x->modes.empty()) {
    x->modes.resize(1);
    x->TMM = 1;
  }
  TXKMMode& mode = x->modes[0];
  mode.BWU1 = 500;
  if (modeFlag == 1) {
    mode.SUMC = 2;
    mode.TAKT = 4;
  }
  mode.SER = static_cast<int16_t>(static_cast<uint16_t>(1u << (averagingExponent & 31)));
  x->SetMaxFromLinear(model == 500 ? 0xFF0000 : 0xFFF000);
  x->SetZeroLevel(0.1);
  if (withTrailing) {
    // The levels are whole dB (negative, so they wrap in the unsigned fields), as the
    // instruments' own software stored them.
    x->SNL = static_cast<uint16_t>(SorTrunc(TrailingLevel(0)));
    x->NASF = 4096;
    x->NLSF = 50;
    x->SetNoiseLevelCount(0);
    AppendTrailingNoiseSteps(x, *this);
  }

  if (count) {
    auto group = std::make_unique<TSorBlockDataPoints1SF>();
    group->TPS = count;
    group->SF = 1000;
    group->values.resize(count);
    // The format's levels sit 2767 above the trace's (0x7FFF against 30000): a point within
    // that much of the top is held at the top instead of wrapping to the bottom of the scale.
    for (int32_t i = 0; i < count; ++i) group->values[i] = static_cast<uint16_t>(std::max(0, 30000 - points[i]));
    trace->DataPts->ClearGroups();
    trace->DataPts->AddGroup(std::move(group));
    trace->DataPts->TNDP = count;
    trace->DataPts->TSF = 1;
  }

  if (!events.empty()) {
    TSorBlockKeyEvents* key = trace->KeyEvents;
    TSorBlockXKMEvents* maker = trace->XKMEvents;
    // Sized once and filled in place: appending one by one copies the list each time.
    key->events.Clear();
    maker->events.Clear();
    key->events.Resize(keyCount);
    maker->events.Resize(makerCount);
    int32_t keyAt = 0, makerAt = 0;
    for (const TTrcEvent& r : events) {
      if (EventKind(r) == 0) {
        auto* e = new TSorBlockKeyEvents1E;
        e->EPT = SorTrunc(trace->DistanceToTime(r.f[0]));
        for (int j = 0; j < 4; ++j) e->ML[j] = SorTrunc(trace->DistanceToTime(r.f[2 + j]));
        e->ML[4] = e->EPT;
        e->SetLoss(r.f[1]);
        e->ER = 0;
        // Attenuation of the least-squares line over the points between the first two
        // markers; markers at one place give 0.
        double slope = 0, intercept = 0;
        LeastSquaresLineAt(trace, e->ML[0], e->ML[1], slope, intercept);
        const double y0 = slope * e->ML[0] + intercept;
        const double y1 = slope * e->ML[1] + intercept;
        const double km = trace->TimeToDistance(e->ML[1]) - trace->TimeToDistance(e->ML[0]);
        e->SetAttenuation(km != 0 ? (y0 - y1) / km : 0);
        e->EC = "0A9999";
        e->LMT = "LS";
        e->CMT = " ";
        key->events.Set(e, keyAt++);
      } else {
        auto* e = new TSorBlockXKMEvents1E;
        e->ML[0] = SorTrunc(trace->DistanceToTime(r.f[3]));
        e->ML[1] = SorTrunc(trace->DistanceToTime(r.f[4]));
        e->ML[2] = 0;
        if (EventKind(r) == 1) {
          e->SetLoss((r.f[4] - r.f[3]) * r.f[1]);
          e->EC = "D?9999";
          e->LMT = "LS";
        } else {
          e->SetLoss(r.f[1]);
          e->EC = "G?9999";
          e->LMT = "2P";
        }
        e->CMT = " ";
        maker->events.Set(e, makerAt++);
      }
    }
    maker->TNE = static_cast<int16_t>(maker->events.Count());
    key->TNKE = static_cast<int16_t>(key->events.Count());
    key->Renumber();
  }

  trace->AfterLoad();
  return true;
}

// ---- a trace into the record ----

bool TTrcData::FromSor(const TSorData* trace) {
  Free();
  Init();
  if (!trace) return false;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  const TSorBlockKeyEvents* key = trace->KeyEvents;
  const TSorBlockXKMEvents* maker = trace->XKMEvents;
  const TSorBlockXKMParameters* x = trace->XKMParams;

  // Points come from the first scale-factor group only, and only those it holds.
  const TSorBlockDataPoints* dp = trace->DataPts;
  const TSorBlockDataPoints1SF* group = dp->GroupCount() ? dp->Group(0) : nullptr;
  int64_t pointCount = 0;
  if (group)
    pointCount =
        std::max<int64_t>(0, std::min<int64_t>({dp->TNDP, group->TPS, static_cast<int64_t>(group->values.size())}));
  const int32_t keyCount = std::max<int32_t>(0, std::min<int32_t>(key->TNKE, key->events.Count()));
  const int32_t makerCount = std::max<int32_t>(0, std::min<int32_t>(maker->TNE, maker->events.Count()));
  const int64_t eventCount = std::max(keyCount - 1, 0) + makerCount;
  if (dp->TNDP > static_cast<int64_t>(kMaxCount) || pointCount > kMaxCount || eventCount > kMaxCount) return false;

  version = kWriteVersion;
  // "SM-1.55": formatted whole, then cut to the field's 8 bytes.
  char number[64];
  auto done = std::to_chars(number, number + sizeof number, trace->GenParams->NW * 0.001, std::chars_format::fixed, 2);
  std::string text = std::string(trace->GenParams->FT == 651 ? "MM-" : "SM-") + std::string(number, done.ptr);
  SetFibreText(text.substr(0, sizeof fibre).c_str());

  groupIndex = static_cast<float>(f->GetGroupIndex());
  acquisitionRange = static_cast<float>(trace->TimeToDistance(f->AR));
  traceStart = static_cast<float>(trace->GetStartDistance());
  traceEnd = static_cast<float>(trace->GetEndDistance());
  pulseWidth = f->TPW > 0 && !f->PWU.empty() ? f->PWU[0] : 0;
  n = static_cast<uint16_t>(std::clamp<int32_t>(f->NAV / 4096, 0, kMaxCount));
  model = 0;
  modelSub = 0;
  reserved36 = std::bit_cast<uint32_t>(66.67f);
  averagingExponent = 0;
  modeFlag = 0;
  reserved44[0] = 0;
  reserved44[1] = std::bit_cast<uint32_t>(30.0f);
  comment = "sor2trc";

  // Key events from the second on (the first is the trace's start), then the maker's events.
  events.reserve(eventCount);
  for (int32_t i = 1; i < keyCount; ++i) {
    const TSorBlockKeyEvents1E* e = key->events.Get(i);
    TTrcEvent r;
    r.f[0] = static_cast<float>(trace->TimeToDistance(e->EPT));
    r.f[1] = static_cast<float>(e->GetLoss());
    r.f[2] = static_cast<float>(trace->TimeToDistance(e->ML[0]));
    r.f[3] = static_cast<float>(trace->TimeToDistance(e->ML[1]));
    r.f[4] = static_cast<float>(trace->TimeToDistance(e->ML[3]));
    r.f[5] = static_cast<float>(trace->TimeToDistance(e->ML[4]));
    r.f[6] = static_cast<float>(e->GetReflectance());
    events.push_back(r);
  }
  for (int32_t i = 0; i < makerCount; ++i) {
    const TSorBlockXKMEvents1E* e = maker->events.Get(i);
    TTrcEvent r;
    r.f[3] = static_cast<float>(trace->TimeToDistance(e->ML[0]));
    r.f[4] = static_cast<float>(trace->TimeToDistance(e->ML[1]));
    const float span = r.f[4] - r.f[3];
    if (e->LMT == "LS") {
      // A loss section: its middle and its loss per km (none over no length).
      r.f[0] = span * 0.5f;
      r.f[1] = span != 0 ? static_cast<float>(e->GetLoss()) / span : 0.0f;
    } else {
      r.f[1] = static_cast<float>(e->GetLoss());
    }
    events.push_back(r);
  }

  points.resize(static_cast<size_t>(pointCount));
  for (int64_t i = 0; i < pointCount; ++i)
    points[i] = static_cast<int16_t>(0x7FFF - Thousandths(group->values[i], group->SF));

  SetDateTime(static_cast<std::time_t>(f->DTS));
  reserved78 = 0;

  // Trailing noise bytes: one per 4096 averages that a step of the noise table reaches, or
  // only the last one, from the noise floor, when the table is empty.
  if (n) trailing.assign(n, 0);
  if (x->TNL) {
    // The sums GetNoiseSum gives over the first j steps, kept running over j.
    const size_t held = std::min<size_t>(x->TNL, x->noiseSteps.size());
    int16_t snrSum = 0;
    int32_t navrSum = 0;
    for (uint32_t j = 0; j < x->TNL; ++j) {
      if (j > 0 && j - 1 < held) {
        snrSum = static_cast<int16_t>(snrSum + x->noiseSteps[j - 1].SNR);
        navrSum += x->noiseSteps[j - 1].NAVR;
      }
      if (!x->NASF) continue;  // no averages scale: no step names a byte
      const uint16_t level = static_cast<uint16_t>(static_cast<int64_t>(snrSum) * x->NLSF + x->SNL);
      const int32_t averages = static_cast<int32_t>(static_cast<int64_t>(x->NASF) * navrSum);
      const int32_t e = averages / x->NASF;
      if (e >= 1 && e <= n) SetTrailingLevel(e - 1, level);
    }
  } else {
    SetTrailingLevel(n - 1, SorTrunc((f->GetNoiseFloor() - 2.4) * 1000));
  }
  return true;
}
