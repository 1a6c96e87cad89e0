#pragma once
// The user's settings file trc_user.ini: where it lies, how its writers open it, and how they
// report a failed save. The program installs a reporter that shows the message box
// (app/dialogs/SettingsPrompt.h); the tools that only read the file install none, and then
// nothing is shown.
#include <cstdint>
#include <functional>
#include <string>

#include "core/text/TStringResource.h"

class TIni;

constexpr const char* kUserSettingsFile = "trc_user.ini";

// trc_user.ini in the program folder, or `path` when one is given.
std::string UserSettingsPath(const char* path);

// Writers load the document with LoadForWriting (core/TIni.h) before adding their section.

// Language ids of the messages (the English texts are in kSettingsTexts).
constexpr int32_t kTextErrorCaption = 3001;       // "Error!"
constexpr int32_t kTextWriteError = 3102;         // "Error writing file."
constexpr int32_t kTextNoWritePermission = 3103;  // "Error writing file: no write permissions."

extern const TStringResourceItem kSettingsTexts[3];

// Called with the text id, the caption id and the path of the file that was not saved.
using TSettingsReporter = std::function<void(int32_t textId, int32_t captionId, const char* path)>;
// Replaces the reporter; an empty one reports nothing.
void SetSettingsReporter(TSettingsReporter reporter);

// Which failed saves a writer reports.
enum class TSettingsReport {
  Every,   // a save the user asked for (a dialog's OK): every failure
  Denied,  // the save at the program's close: only access denied (4). A file that cannot be
           // created (1), as in a program folder closed to the user, is no news at every exit.
};

// Reports a save result of TIni::Save: 0 nothing, 4 (access denied) text 3103, any other
// failure text 3102 (under TSettingsReport::Every only); the caption is 3001. Returns result.
int ReportSettingsSave(int result, const char* path, TSettingsReport which = TSettingsReport::Every);
