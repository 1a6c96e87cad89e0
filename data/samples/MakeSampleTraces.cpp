// Writes the two sample traces of the program folder: one link seen at 1310 nm and at
// 1550 nm, made by the synthetic fibre model so that they are the same at every build.
//   make_sample_traces <folder>
#include <cstdio>
#include <string>

#include "core/sor/TSorData.h"
#include "sim/FibreModel.h"

namespace {

TFibreDescription SampleLink(double wavelength, double attenuation, uint32_t seed) {
  TFibreDescription d;
  d.length = 24.6;
  d.attenuation = attenuation;
  d.wavelength = wavelength;
  d.pulseWidth = 300;
  d.spacingKm = 0.004;
  d.launchLevel = -4;
  d.events = {{4.2, 0.08, 0}, {9.7, 0.35, -48}, {15.1, 0.12, 0}, {19.8, 0.5, -42}};
  d.endReflective = true;
  d.endReflectance = -16;
  d.noiseFloor = -31;
  d.seed = seed;
  d.timeStamp = 1767225600;  // 2026-01-01, fixed: equal builds give equal files
  return d;
}

int Write(const std::string& path, const TFibreDescription& d) {
  TSorData trace;
  BuildFibreTrace(d, trace);
  if (trace.SaveToFile(path.c_str(), "w") != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_traces <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  int failed = Write(folder + "/sample-1310.sor", SampleLink(1310, 0.34, 7));
  failed |= Write(folder + "/sample-1550.sor", SampleLink(1550, 0.2, 11));
  return failed;
}
