#include "sim/FibreModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "core/sor/TSorData.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kLn10 = 2.30258509299404568402;
const double kBottomLevel = -65.535;  // the lowest level a 16-bit data point holds
// Point positions closer than this to a whole point count as that point, so that an event
// placed exactly on a point starts there whatever the rounding of the km-to-time conversion.
const double kPointSnap = 1e-9;

void Require(bool condition, const char* what) {
  if (!condition) throw std::invalid_argument(std::string("fibre description: ") + what);
}

bool Finite(double x) { return std::isfinite(x); }

double DbToPower(double level) { return std::pow(10.0, level / 5); }

// The height above the backscatter that a reflection of reflectance r shows with a pulse of
// w ns: the inverse of R = 10 log10((10^(0.2 h) - 1) * w) + BC.
double ReflectionHeight(double r, double w, double bc) { return 5 * std::log10(std::pow(10.0, (r - bc) * 0.1) / w + 1); }

void CheckDescription(const TFibreDescription& d) {
  Require(Finite(d.length) && d.length > 0, "the length must be above 0 km");
  Require(Finite(d.attenuation), "the attenuation must be a number");
  Require(Finite(d.groupIndex) && d.groupIndex >= 1 && d.groupIndex <= 10, "the group index must be from 1 to 10");
  Require(Finite(d.wavelength) && d.wavelength > 0 && d.wavelength <= 3000, "the wavelength must be from 0 to 3000 nm");
  Require(Finite(d.pulseWidth) && d.pulseWidth >= 1 && d.pulseWidth <= INT16_MAX,
          "the pulse width must be from 1 to 32767 ns");
  Require(Finite(d.spacingTime) && Finite(d.spacingKm) && (d.spacingTime > 0 || d.spacingKm > 0),
          "the point spacing must be above 0");
  Require(Finite(d.rangeKm) && d.rangeKm >= 0, "the range must be 0 (automatic) or above");
  Require(Finite(d.launchLevel), "the launch level must be a number");
  Require(Finite(d.backscatterCoefficient) && d.backscatterCoefficient < 0 && d.backscatterCoefficient > -3276,
          "the backscatter coefficient must be below 0 dB");
  for (const TFibreEvent& e : d.events) {
    Require(Finite(e.position) && e.position >= 0, "an event position must be 0 km or more");
    Require(Finite(e.loss), "an event loss must be a number");
    Require(Finite(e.reflectance) && e.reflectance <= 0, "a reflectance must be 0 dB (none) or below");
  }
  Require(!d.endReflective || (Finite(d.endReflectance) && d.endReflectance < 0),
          "the end reflectance must be below 0 dB");
  Require(Finite(d.noiseFloor), "the noise floor must be a number");
  Require(Finite(d.farEndRms) && d.farEndRms >= 0, "the far-end noise must be 0 or above");
  Require(Finite(d.saturationLevel), "the saturation level must be a number");
}

// FxdParams of the trace: one pulse segment and the time base every position goes through.
void FillFixedParameters(const TFibreDescription& d, TSorBlockFixedParameters& fx) {
  fx.SetPulseCount(1);
  fx.PWU[0] = static_cast<int16_t>(std::lround(std::max(1.0, d.pulseWidth)));
  fx.SetGroupIndex(d.groupIndex);
  double spacing = d.spacingTime > 0 ? d.spacingTime : fx.DistanceToTime(d.spacingKm);
  double ds = std::round(spacing * 10000);
  Require(ds >= 1 && ds <= INT32_MAX, "the point spacing is out of the data-spacing range");
  fx.DS[0] = static_cast<int32_t>(ds);
  spacing = fx.GetPointSpacing(0);

  double pulseKm = fx.TimeToDistance(NsToTime(fx.PWU[0]));
  double range = d.rangeKm > 0 ? d.rangeKm : 1.25 * d.length + 2 * pulseKm;
  double count = std::ceil(fx.DistanceToTime(range) / spacing);
  Require(count >= 2 && count <= TSorBlockDataPoints1SF::kMaxPoints, "the trace must have 2 to 1000000 points");
  fx.NPPW[0] = static_cast<int32_t>(count);

  fx.AO = 0;
  fx.AOD = 0;
  fx.AW = static_cast<int16_t>(std::lround(d.wavelength * 10));
  fx.AR = SorTrunc(count * spacing + 0.5);
  fx.SetBackscatter(d.backscatterCoefficient);
  fx.DTS = d.timeStamp;
}

// One event as the model applies it, in point units.
struct TPlaced {
  double at = 0;          // position in points
  double keep = 1;        // linear factor the backscatter keeps once the pulse has passed
  double peakPower = 0;   // linear power of its reflection, 0 for none
};

int32_t FirstPointFrom(double at, int32_t count) {
  double first = std::ceil(at - kPointSnap);
  return first < count ? static_cast<int32_t>(first) : -1;
}

TFibreLevels Simulate(const TFibreDescription& d, const TSorBlockFixedParameters& fx) {
  TFibreLevels out;
  const int32_t count = fx.GetPointCount();
  const double spacing = fx.GetPointSpacing(0);
  const double pulseWidth = fx.PWU[0];
  const double bc = fx.GetBackscatter();
  auto toPoints = [&](double km) { return fx.DistanceToTime(km) / spacing; };

  out.spacingTime = spacing;
  out.pulsePoints = NsToTime(pulseWidth) / spacing;
  // A reflection is at least one point wide, so that some point always shows its peak.
  const double peakPoints = std::max(out.pulsePoints, 1.0);
  const double dbPerPoint = d.attenuation * fx.TimeToDistance(spacing);

  // Events in position order (ties keep the described order); those at or past the end are
  // not in the fibre.
  std::vector<size_t> order(d.events.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return d.events[a].position < d.events[b].position; });
  out.eventPoints.assign(d.events.size(), -1);
  std::vector<TPlaced> placed;
  double lossSoFar = 0;
  for (size_t k : order) {
    const TFibreEvent& e = d.events[k];
    if (e.position >= d.length) continue;
    TPlaced p;
    p.at = toPoints(e.position);
    p.keep = DbToPower(-e.loss);
    double before = d.launchLevel - d.attenuation * e.position - lossSoFar;
    if (e.reflectance < 0)
      p.peakPower = DbToPower(before) * (DbToPower(ReflectionHeight(e.reflectance, pulseWidth, bc)) - 1);
    placed.push_back(p);
    out.eventPoints[k] = FirstPointFrom(p.at, count);
    lossSoFar += e.loss;
  }

  // The end: the backscatter goes to nothing over one pulse length.
  const double endLevel = d.launchLevel - d.attenuation * d.length - lossSoFar;
  TPlaced end;
  end.at = toPoints(d.length);
  end.keep = 0;
  if (d.endReflective)
    end.peakPower = DbToPower(endLevel) * (DbToPower(ReflectionHeight(d.endReflectance, pulseWidth, bc)) - 1);
  placed.push_back(end);
  out.endPoint = FirstPointFrom(end.at, count);

  out.noiseFloor = d.farEndRms > 0 ? FibreNoiseFloorForRms(endLevel, d.farEndRms) : d.noiseFloor;
  const double sigma = DbToPower(out.noiseFloor);
  TFibreNoise noise(d.seed);

  out.levels.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    double backscatter = DbToPower(d.launchLevel - dbPerPoint * i);
    double reflected = 0;
    for (const TPlaced& p : placed) {
      double into = i - p.at;
      if (std::fabs(into) < kPointSnap) into = 0;
      if (into < 0) break;  // placed is in position order
      // The share of the pulse already past the event loses the event's loss.
      double past = std::min(into / out.pulsePoints, 1.0);
      backscatter *= 1 - past * (1 - p.keep);
      if (into < peakPoints) reflected += p.peakPower;
    }
    double power = backscatter + reflected;
    if (d.noise) power += sigma * noise.Normal();
    power = std::fabs(power);
    double level = power > 0 ? 5 * std::log10(power) : kBottomLevel;
    if (d.saturate && level > d.saturationLevel) level = d.saturationLevel;
    out.levels[static_cast<size_t>(i)] = -FibreLevelToValue(level) / 1000.0;
  }
  return out;
}

}  // namespace

double TFibreNoise::Normal() {
  if (hasSpare) {
    hasSpare = false;
    return spare;
  }
  // u1 in (0, 1] keeps the logarithm finite; u2 in [0, 1).
  double u1 = (static_cast<double>(engine()) + 1.0) / 4294967296.0;
  double u2 = static_cast<double>(engine()) / 4294967296.0;
  double r = std::sqrt(-2.0 * std::log(u1));
  spare = r * std::sin(2 * kPi * u2);
  hasSpare = true;
  return r * std::cos(2 * kPi * u2);
}

// For noise small next to the signal, 5 log10(P + n) varies by (5 / ln 10) n / P dB.
double FibreNoiseFloorForRms(double levelDb, double rmsDb) { return levelDb + 5 * std::log10(rmsDb * kLn10 / 5); }

uint16_t FibreLevelToValue(double levelDb) {
  if (!(levelDb < 0)) return 0;  // 0 dB and above, and NaN, at the top
  double v = std::round(-levelDb * 1000);
  return v >= 65535 ? 65535 : static_cast<uint16_t>(v);
}

TFibreLevels SimulateFibreLevels(const TFibreDescription& d) {
  CheckDescription(d);
  TSorBlockFixedParameters fx;
  FillFixedParameters(d, fx);
  return Simulate(d, fx);
}

TFibreLevels BuildFibreTrace(const TFibreDescription& d, TSorData& trace) {
  CheckDescription(d);
  TSorBlockFixedParameters fx;
  FillFixedParameters(d, fx);  // before the trace is touched: a refused description leaves it as it was
  TFibreLevels out = Simulate(d, fx);

  trace.FreeBlocks();
  trace.InitBlocks();
  trace.FxdParams->Assign(fx);
  double floor = d.noise ? out.noiseFloor : kBottomLevel;
  trace.FxdParams->NFSF = 1000;
  trace.FxdParams->NF = FibreLevelToValue(floor);
  trace.GenParams->NW = static_cast<int16_t>(std::lround(d.wavelength));

  const int32_t count = static_cast<int32_t>(out.levels.size());
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->TPS = count;
  group->SF = 1000;
  group->values.resize(out.levels.size());
  for (size_t i = 0; i < out.levels.size(); ++i) group->values[i] = FibreLevelToValue(out.levels[i]);
  trace.DataPts->TNDP = count;
  trace.DataPts->TSF = 1;
  trace.DataPts->ClearGroups();
  trace.DataPts->AddGroup(std::move(group));
  trace.AfterLoad();
  return out;
}
