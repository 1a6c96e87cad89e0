/*
 * Picks the settings path and passes failed saves on to one process-wide reporter, which stays
 * empty until one is installed.
 */
#include "settings/UserSettings.h"

#include <utility>

#include "core/config/TIni.h"
#include "platform/ProgramFolder.h"

const TStringResourceItem kSettingsTexts[3] = {
    {kTextErrorCaption, "Error!"},
    {kTextWriteError, "Error writing file."},
    {kTextNoWritePermission, "Error writing file: no write permissions."},
};

std::string UserSettingsPath(const char* path) {
  return path && *path ? std::string(path) : ProgramFile(kUserSettingsFile);
}

namespace {
// Built on first use, so a reporter can be installed even during static initialisation.
TSettingsReporter& Reporter() {
  static TSettingsReporter reporter;
  return reporter;
}
}  // namespace

void SetSettingsReporter(TSettingsReporter reporter) { Reporter() = std::move(reporter); }

int ReportSettingsSave(int result, const char* path, TSettingsReport which) {
  // The reporter is tested because calling an empty std::function throws.
  if (result != 0 && (result == 4 || which == TSettingsReport::Every) && Reporter())
    Reporter()(result == 4 ? kTextNoWritePermission : kTextWriteError, kTextErrorCaption, path ? path : "");
  return result;
}
