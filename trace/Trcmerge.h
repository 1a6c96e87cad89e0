#pragma once
// The temperature profile: a trace and its reference trace (embedded in it, or given) turned
// into a temperature along the fibre, stored in the trace's own data points (scale factor
// 100, the value being the temperature in 0.01 degree steps). Also the settings file
// Termo.ini and the section arithmetic of the profile window (sections A, B and C, their
// offsets and the levelling trend between A and C). No toolkit.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TSorData;

// Converts trace into a temperature profile in place. reference may be null when the trace
// embeds its reference as the first item. 1 done; 0 (nothing changed) without a reference,
// without points, or with a coefficient that is 0 or not a number.
int MergeTemperatureProfile(TSorData* trace, const TSorData* reference, double l_from, double k_corr, double dl,
                            double kdb, double kdb1, int shift);

// The embedded reference of a trace: the trace held by its first embedded item, or null.
const TSorData* EmbeddedReference(const TSorData* trace);

// Termo.ini, section "MAIN".
struct TTermoSettings {
  double kdb = 0.0135, kdb1 = 0.0095, dl = 0.0095, l_from = 0.05, k_corr = -0.14, delta = 0.5;
  double maxT = 50, minT = -10;
  double sec0 = 0, secA = 0, secB = 0, secC = 0;
  double deltaAB = 0, deltaBC = 0;
  int shift_pts = 0;

  // A missing file gives the defaults.
  void Load(const std::string& path);
  // Writes secA, secB, secC and sec0 into the file's section; every other line keeps its
  // text. 0 written, else the settings save's error code (1 also when a file is there that
  // cannot be read: it is left as it is).
  int SaveSections(const std::string& path) const;
};

// The value of profile point i in degrees (the signed 16-bit point value / scale factor of
// the first data-points set); nothing outside the profile.
std::optional<double> ProfileTemperature(const TSorData* profile, int32_t i);
int32_t ProfilePointCount(const TSorData* profile);

// The section arithmetic of the profile window.
class TTempSections {
public:
  static constexpr double kHidden = -999.9;

  explicit TTempSections(const TTermoSettings& settings) : S(settings) {}

  // The displayed temperature at distance x (km): hidden outside the sections, offsets in
  // B and C, and with levelling the trend between A and C taken out.
  double ApplySections(double x, double T) const;
  // The means and centres of the flat middle thirds of A and C, then the trend.
  void SectionMean(const TSorData* profile);
  void UpdateTrend();
  // The plotted points (km, degrees): each point held within minT..maxT, then sectioned;
  // hidden points are left out.
  std::vector<std::pair<double, double>> PlotPoints(const TSorData* profile) const;
  // The readout at a marker distance; nothing outside the profile.
  std::optional<double> Readout(const TSorData* profile, double km) const;
  // All three section lengths are at least 0.001 km.
  bool SectionsSet() const { return S.secA >= 0.001 && S.secB >= 0.001 && S.secC >= 0.001; }

  const TTermoSettings& S;
  bool FlatLevels = false;
  double MeanA = 0, MeanC = 0, CentreA = 0, CentreC = 0, Slope = 0, Intercept = 0;

private:
  double WindowMean(const TSorData* profile, double start, double end, double offset, double& centre) const;
};
