/*
 * Converts a trace into a temperature profile by comparing it with a reference trace point by
 * point, then reads that profile back for the section window. MergeTemperatureProfile overwrites
 * the trace's own points, and ProfileTemperature decodes them for PlotPoints, Readout and
 * WindowMean. SectionMean fills the means, centres and trend that ApplySections uses while
 * FlatLevels is on, so it has to run first. TTempSections holds the settings by reference: they
 * must outlive it, and changed sections or offsets need a new SectionMean.
 */
#include "trace/Trcmerge.h"

#include <algorithm>
#include <cmath>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"

namespace {
// A stored temperature must fit the signed 16-bit point value at 0.01 degree.
constexpr double kMaxStored = 327.67;

bool HasPoints(const TSorData* t) {
  return t && t->DataPts && t->DataPts->TNDP > 0 && t->DataPts->GroupCount() > 0;
}
}  // namespace

const TSorData* EmbeddedReference(const TSorData* trace) {
  if (!trace || !trace->EmbData || trace->EmbData->GetCount() <= 0) return nullptr;
  const TEmbData1E* item = trace->EmbData->GetItem(0);
  // Only an item that holds a trace can be read as one; raw bytes of another content type
  // are not a trace.
  if (!item || item->GetDescription().CompareNoCase("SOR") != 0) return nullptr;
  return static_cast<const TSorData*>(item->GetData());
}

int MergeTemperatureProfile(TSorData* trace, const TSorData* reference, double l_from, double k_corr, double dl,
                            double kdb, double kdb1, int shift) {
  if (!trace) return 0;
  double k = kdb;
  // An embedded item takes precedence over the caller's reference and selects kdb1. If the first
  // item is not a trace, reference becomes null and the merge stops below with nothing changed.
  if (trace->EmbData && trace->EmbData->GetCount() > 0) {
    k = kdb1;
    reference = EmbeddedReference(trace);
  }
  if (!reference || !HasPoints(trace) || !HasPoints(reference)) return 0;
  if (!std::isfinite(k) || k == 0) return 0;
  if (shift < 0) shift = 0;

  const double T0 = trace->XKMParams ? trace->XKMParams->GetTemperatureC() : 0;
  const double ta = trace->DistanceToTime(l_from);
  const double tw = trace->DistanceToTime(dl);
  // Brings both traces to the same mean level in the window that starts at l_from. With means of
  // 21 for the reference and 20 for the trace, delta is 1 and 20 - 21 + 1 leaves no difference
  // there.
  const double delta = MeanLevelOverTime(reference, ta, tw, 1) - MeanLevelOverTime(trace, ta, tw, 1);
  const double noise = reference->XKMParams ? reference->XKMParams->GetNoiseLevel() : 0;

  // Only the points the trace holds can take a temperature: the announced count may be far
  // more than the file carries.
  const int32_t n = std::min(reference->DataPts->TNDP - shift, PointsHeld(trace));
  // Results are collected here first because the loop still reads the trace's levels, which are
  // overwritten further down. A shift past the reference's end makes n negative, hence the floor
  // of 0 for the size.
  std::vector<double> r(static_cast<size_t>(std::max<int32_t>(n, 0)));
  int flag = 1;
  for (int32_t i = 0; i < n; ++i) {
    double x = trace->PointToDistance(i);
    // A linear correction that is zero at the window's centre. With k_corr -0.14, a point 1 km
    // beyond the centre gets -0.14.
    double J = (x - l_from - dl * 0.5) * k_corr;
    double L = reference->GetLevel(i + shift);
    // The flag is never set back to 1. From this point on v is -T0, so the profile reads the
    // constant T0; the first eleven points cannot trigger it.
    if (i > 10 && L < -noise) flag = 0;  // the reference has sunk into its noise from here on
    // v is the negated temperature. A difference of 1 with k 0.125 and T0 20 gives 8 - 20 = -12,
    // which is stored as 1200 and read back as 12 degrees.
    double v = flag * (trace->GetLevel(i) - L + delta + J) / k - T0;
    // std::clamp lets a NaN through, so it is replaced beforehand; such a point reads as 0
    // degrees.
    if (!std::isfinite(v)) v = 0;
    r[static_cast<size_t>(i)] = std::clamp(v, -kMaxStored, kMaxStored);
  }
  // A profile stores -temperature x 100 under scale factor 100 (marked by flag bit 14), the
  // values themselves rather than a level: ProfileTemperature reads them back as value / SF.
  // (A trace of several groups keeps the scale factors of the groups after the first.)
  trace->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.SF = 100; });
  int64_t start = 0;
  // Inside this loop k is the group index and hides the coefficient k.
  for (int32_t k = 0; k < trace->DataPts->GroupCount() && start < n; ++k) {
    trace->DataPts->EditGroup(k, [&](TSorBlockDataPoints1SF& g) {
      const int64_t held = std::min<int64_t>(g.TPS > 0 ? g.TPS : 0, static_cast<int64_t>(g.values.size()));
      for (int64_t j = 0; j < held && start + j < n; ++j)
        g.values[static_cast<size_t>(j)] = static_cast<uint16_t>(SorTrunc(-r[static_cast<size_t>(start + j)] * g.SF));
      // Advances by the announced size, not by the values held, to keep later groups aligned. A
      // group announcing 100 points but holding 60 takes results 0..59, and the next group still
      // starts at 100.
      start += g.TPS > 0 ? g.TPS : 0;
    });
  }
  if (trace->XKMParams) trace->XKMParams->SetFlagBit14(1);
  return 1;
}

void TTermoSettings::Load(const std::string& path) {
  TIni ini(path.c_str());
  ini.Load();
  TIniSection* m = ini.GetSection("MAIN");
  // The member's current value is passed as the default, so an absent key leaves it unchanged.
  auto d = [&](const char* key, double& v) { v = m->ReadDouble(key, v); };
  d("kdb", kdb);
  d("kdb1", kdb1);
  d("dl", dl);
  d("l_from", l_from);
  d("k_corr", k_corr);
  d("delta", delta);
  d("maxT", maxT);
  d("minT", minT);
  d("sec0", sec0);
  d("secA", secA);
  d("secB", secB);
  d("secC", secC);
  d("deltaAB", deltaAB);
  d("deltaBC", deltaBC);
  shift_pts = std::max(0, m->ReadInteger("shift_pts", shift_pts, 0));
}

int TTermoSettings::SaveSections(const std::string& path) const {
  TIni ini(path.c_str());
  if (!LoadForWriting(ini)) return 1;  // the user's coefficients are not replaced by four keys
  ini.WriteDouble("MAIN", "secA", secA);
  ini.WriteDouble("MAIN", "secB", secB);
  ini.WriteDouble("MAIN", "secC", secC);
  ini.WriteDouble("MAIN", "sec0", sec0);
  return ini.Save();
}

// Only the first group counts, up to the smallest of three sizes: TNDP 5000, TPS 4000 and 3500
// values held give 3500. This bound is what keeps ProfileTemperature inside the values.
int32_t ProfilePointCount(const TSorData* profile) {
  if (!HasPoints(profile)) return 0;
  const TSorBlockDataPoints1SF* g = profile->DataPts->Group(0);
  return std::min<int32_t>({profile->DataPts->TNDP, g->TPS, static_cast<int32_t>(g->values.size())});
}

std::optional<double> ProfileTemperature(const TSorData* profile, int32_t i) {
  if (i < 0 || i >= ProfilePointCount(profile)) return std::nullopt;
  const TSorBlockDataPoints1SF* g = profile->DataPts->Group(0);
  if (g->SF == 0) return std::nullopt;
  // The cast restores the sign of the unsigned storage: 65036 becomes -500, or -5 degrees at scale
  // factor 100.
  return static_cast<int16_t>(g->values[static_cast<size_t>(i)]) / static_cast<double>(g->SF);
}

double TTempSections::ApplySections(double x, double T) const {
  const double s0 = S.sec0, a = s0 + S.secA, b = a + S.secB, c = b + S.secC;
  if (x < s0 || x > c) return kHidden;
  // The comparisons are strict, so a point exactly on a section boundary gets no offset.
  if (x > a && x < b) T += S.deltaAB;
  else if (x > b && x < c) T += S.deltaBC;
  // Replaces the trend value at x by MeanA. With means of 20 at 1 km and 24 at 3 km, a point at 3
  // km is lowered by 4 and one at 1 km stays as it is.
  if (FlatLevels && T > -999.8) T += MeanA - (Slope * x + Intercept);
  return T;
}

double TTempSections::WindowMean(const TSorData* profile, double start, double end, double offset,
                                 double& centre) const {
  // Set before the check for points, so the caller gets a centre even when the mean is 0.
  centre = start + std::fabs(end - start) * 0.5;
  if (!HasPoints(profile)) return 0;
  int32_t first = SorTrunc(profile->DistanceToPoint(start));
  int32_t last = SorTrunc(profile->DistanceToPoint(end));
  // Dropping a third at each end keeps the section's edges out of the mean: points 100 to 400 are
  // averaged over 200..299.
  int32_t third = std::abs(last - first) / 3;
  double sum = 0;
  int32_t n = 0;
  for (int32_t i = first + third; i < last - third; ++i) {
    std::optional<double> v = ProfileTemperature(profile, i);  // a window past the profile is cut
    if (!v) continue;
    sum += *v + offset;
    ++n;
  }
  return n ? sum / n : 0;
}

void TTempSections::SectionMean(const TSorData* profile) {
  const double s0 = S.sec0, a = s0 + S.secA, b = a + S.secB;
  MeanA = WindowMean(profile, s0, a, S.deltaAB, CentreA);
  if (S.secC < 0.001) MeanC = 0;
  else MeanC = WindowMean(profile, b, b + S.secC, S.deltaBC, CentreC);
  UpdateTrend();
}

void TTempSections::UpdateTrend() {
  Slope = Intercept = 0;
  // Equal centres would divide by zero; the trend then stays at 0.
  if (CentreA == CentreC) return;
  Slope = (MeanA - MeanC) / (CentreA - CentreC);
  Intercept = (CentreA * MeanC - CentreC * MeanA) / (CentreA - CentreC);
}

std::vector<std::pair<double, double>> TTempSections::PlotPoints(const TSorData* profile) const {
  std::vector<std::pair<double, double>> points;
  const int32_t n = ProfilePointCount(profile);
  for (int32_t i = 0; i < n; ++i) {
    double x = profile->PointToDistance(i);
    std::optional<double> v = ProfileTemperature(profile, i);
    if (!v) continue;  // a point without a scale has no temperature
    // std::clamp needs its lower bound first, hence the min and max in case the settings are
    // reversed. Offsets are added afterwards and may pass the limits: 60 held to 50 plus an offset
    // of 5 plots as 55.
    double T = std::clamp(*v, std::min(S.minT, S.maxT), std::max(S.minT, S.maxT));
    T = ApplySections(x, T);
    if (T >= -998) points.emplace_back(x, T);
  }
  return points;
}

// Unlike PlotPoints, this does not hold the value within minT..maxT, and it returns kHidden for a
// profile point outside the sections.
std::optional<double> TTempSections::Readout(const TSorData* profile, double km) const {
  if (!HasPoints(profile)) return std::nullopt;
  double p = profile->DistanceToPoint(km);
  if (!std::isfinite(p) || p < 0) return std::nullopt;
  std::optional<double> v = ProfileTemperature(profile, SorTrunc(p));
  if (!v) return std::nullopt;
  return ApplySections(km, *v);
}
