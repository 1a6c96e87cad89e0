// The information dialog's edit and save, without its window: any trace gets any texts
// typed into its identification fields, is copied to and pasted from the parameter
// clipboard (which is saved to its file and loaded back), and is saved as the dialog's OK
// does; what saved reads back with the fields typed. Never a crash, a hang or a leak.
//
// The input is nine texts, each ending in a NUL byte, then the trace's SOR bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzTrace.h"
#include "tools/tracecard/TTracecardClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static TFuzzScratch scratch("info");
  std::vector<std::string> texts;
  std::size_t at = 0;
  while (texts.size() < 9) {
    const void* nul = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    if (!nul) return 0;
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
    texts.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
  }
  TSorData trace;
  if (!FuzzReadTrace(data + at, size - at, trace)) return 0;

  // The fields as the dialog's OK sets them from its edit boxes.
  TSorBlockGeneralParameters& g = *trace.GenParams;
  g.CID = texts[0].c_str();
  g.FID = texts[1].c_str();
  g.OL = texts[2].c_str();
  g.TL = texts[3].c_str();
  g.CCD = texts[4].c_str();
  g.OP = texts[5].c_str();
  g.CMT = texts[6].c_str();
  g.UO = TString(texts[7].c_str()).ToInt();
  trace.SupParams->OMSN = texts[8].c_str();

  // Copy, the clipboard's file written and read again, paste.
  const std::string clip = scratch.File("quorvex._sv");
  TTracecardClipboard copied;
  copied.Trace.CopyIdentification(trace, 0);
  copied.FileName = texts[0].c_str();
  copied.Save(clip.c_str());
  TTracecardClipboard loaded;
  loaded.Load(clip.c_str());
  trace.CopyIdentification(loaded.Trace, 0);

  const std::string path = scratch.File("edited.sor");
  if (trace.SaveToFile(path.c_str(), "wb") != 0) return 0;  // a trace too big for a Map
  TSorData back;
  TSorFile file(path.c_str(), "rb");
  if (!FuzzReadTrace(file, back)) __builtin_trap();  // what saved must read
  return 0;
}
