// The readers of the user's settings and set-up texts: trc_user.ini (preferences and colours)
// and "._sa" files from any bytes, and the report keyword and colour readers on any text.
// None may crash, hang or read outside its input.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "settings/ReportFields.h"
#include "settings/TSaveAsSetup.h"
#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "core/config/TIni.h"

namespace {

// One private file for the readers that take a path, made once per run and removed at exit.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char* dir = getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/qv-fuzz-prefs-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) path.clear();
    else close(fd);
  }
  ~ScratchFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  TIni ini("");
  ini.ParseText(text.data(), text.size());
  TSaveAsSetup setup;
  setup.Read(ini);
  std::vector<TSaveAsEntry> entries(setup.Items.size(), TSaveAsEntry{u"t", static_cast<int32_t>(size % 5) - 1});
  ComposeSaveAsName(u"/f", setup, entries, u".sor");

  static ScratchFile scratch;
  const std::string& file = scratch.path;
  if (FILE* out = file.empty() ? nullptr : fopen(file.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    TTrcPreferences prefs;
    prefs.Load(file.c_str());
    TTraceColors colors;
    colors.Load(file.c_str());
  }

  ParseReportKeyword(text.c_str());
  ParseColor(text.c_str(), 0);
  ParseRect(text.c_str());
  TString source(text.data(), static_cast<int32_t>(text.size())), token;
  while (TakeToken(source, token, '|')) {
  }
  return 0;
}
