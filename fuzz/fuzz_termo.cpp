// The temperature profile from outside files: any Termo.ini with any trace (and the
// reference it embeds, or itself as its reference) goes through the merge, the sections,
// the plotted points and the readouts, and the sections save back; never a crash, a hang,
// a blow-up of memory or undefined behaviour, whatever counts the trace announces.
//
// The input is the Termo.ini text, a NUL byte, then the trace's SOR bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/sor/TSorData.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzTrace.h"
#include "trace/Trcmerge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static TFuzzScratch scratch("termo");
  const std::string ini = scratch.File("Termo.ini");
  const void* nul = std::memchr(data, 0, size);
  const std::size_t textSize = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
  if (!FuzzWriteFile(ini, data, textSize)) return 0;
  TTermoSettings settings;
  settings.Load(ini);

  TSorData trace;
  if (!nul || !FuzzReadTrace(data + textSize + 1, size - textSize - 1, trace)) return 0;
  TSorData reference;
  reference.Assign(trace);
  const TSorData* givenReferences[] = {nullptr, &reference};
  for (const TSorData* given : givenReferences) {
    TSorData profile;
    profile.Assign(trace);
    MergeTemperatureProfile(&profile, given, settings.l_from, settings.k_corr, settings.dl, settings.kdb,
                            settings.kdb1, settings.shift_pts);
    TTempSections sections(settings);
    for (bool flat : {false, true}) {
      sections.FlatLevels = flat;
      sections.SectionMean(&profile);
      sections.PlotPoints(&profile);
      for (double km : {-1.0, 0.0, settings.sec0, settings.sec0 + settings.secA, 1e9}) sections.Readout(&profile, km);
    }
  }
  settings.SaveSections(ini);
  return 0;
}
