#pragma once
// The user's preferences, kept in section "preferences" of trc_user.ini in the program folder.
// The program, the device memory reader and the trace-information library all read this
// record (the tools only for the language and the distance unit), so its keys and defaults
// are shared by all three.
#include <cstdint>

#include "core/text/TString.h"
#include "settings/UserSettings.h"

class TTrcPreferences {
public:
  TTrcPreferences();

  void SetDefaults();
  void Assign(const TTrcPreferences& other);

  // Reads trc_user.ini of the program folder (or `path`). A missing file or section leaves
  // every field as it is; a missing key gives its default (see the .cpp).
  void Load(const char* path = nullptr);
  // Writes every field into section "preferences"; other sections and keys of the file stay.
  // A failed save is reported through the settings reporter (UserSettings.h), the failures
  // `report` names. Returns the save result: 0 written, 1 not written, 4 access denied.
  int Save(const char* path = nullptr, TSettingsReport report = TSettingsReport::Every) const;

  // True when `name` may name a language file: name.lng of the program folder, where the
  // language files lie. A name holding a folder separator leads elsewhere and is refused.
  static bool IsLanguageFileName(const TString& name);

  int32_t DistanceUnit;  // 0 km, 1 m, 2 ft, 3 kft, 4 mi
  int32_t FileAutonumbering;
  int32_t SaveAsEx;
  int32_t SaveAsExNewOnly;
  int32_t PrintColor;
  int32_t PrintEx;
  int32_t DoAuto;
  int32_t DoFilter;
  int32_t DoAutoZoom;
  int32_t DoBeep;
  int32_t MaximizeNew;
  int32_t CopyDescript;
  int32_t ShowGrid;
  int32_t ShowGridMarks;
  int32_t ShowEventBar;
  int32_t ShowEventInfo;
  int32_t AutoScrollV;
  int32_t MarkerSpeedLo;
  int32_t MarkerSpeedHi;
  int32_t AccelDelay;
  int32_t CheckDevice;
  int32_t ConfirmExit;
  int32_t RemindSave;
  int32_t ZoomMode;  // 0 left corner, 1 centre, 2 right corner, 3 scroll-bar position
  int32_t ZoomHorzValue;
  int32_t ZoomVertValue;
  int32_t KeepPosSize;
  int32_t KeepWorkDir;
  int32_t RegExtOnStart;
  int32_t EnableFilesDrop;
  TString LanguageFile;  // "": built-in English; "!name": a compiled-in language; else name.lng
  TString HelpFile;
  TString PrintExSetupFile;   // a "._pe" file of the program folder; "": none
  TString SaveAsExSetupFile;  // a "._sa" file of the program folder; "": none
  TString WorkDir;
  int32_t WPS[5];      // main window: maximised flag, left, top, width, height
  int32_t EPS[5];      // events-table window, the same
  int32_t VEL_WPS[8];  // measurement set-up window of the Vel family
  int32_t MoveOnClick;
  int32_t Add2BatchMode;  // 1103, 1104 or 1105
};
