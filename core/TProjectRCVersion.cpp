#include "core/TProjectRCVersion.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// Defined by the source that qv_add_version generates for a binary. The reference is weak
// and hidden: a binary without a record links, and every binary (the program and each
// module) sees only its own.
extern "C" {
extern const TVersionRecord qvVersionRecord __attribute__((weak, visibility("hidden")));
}

TProjectRCVersion::TProjectRCVersion(const void* module) : data(&qvVersionRecord) {
  if (!module) {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) fileName = TString(path, static_cast<int32_t>(n));
  } else {
    Dl_info info;
    if (::dladdr(module, &info) && info.dli_fname) fileName = info.dli_fname;
  }
}

bool TProjectRCVersion::Answer(const char* value, const char*& text) {
  if (!value) return false;
  text = value;
  return true;
}

bool TProjectRCVersion::GetFileVersion(const char*& text) const { return data && Answer(data->FileVersion, text); }
bool TProjectRCVersion::GetLegalCopyright(const char*& text) const {
  return data && Answer(data->LegalCopyright, text);
}
bool TProjectRCVersion::GetWebSite(const char*& text) const { return data && Answer(data->WebSite, text); }
bool TProjectRCVersion::GetEMail(const char*& text) const { return data && Answer(data->EMail, text); }
bool TProjectRCVersion::GetComments(const char*& text) const { return data && Answer(data->Comments, text); }

bool TProjectRCVersion::GetModulePath(const char*& path) const {
  if (fileName.Length() == 0) return false;
  path = fileName.c_str();
  return true;
}
