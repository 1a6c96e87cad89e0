// trc_user.ini section "preferences": defaults, the exact text written, every field through a
// save and a load, the load cases of older and partial files, and failed saves.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "PrefsTestSupport.h"
#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "core/config/TIni.h"
#include "core/system/TFileReplace.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

using namespace prefs_test;

namespace {

// Every field, by name, so two records compare field by field and a failure names the field.
std::string Describe(const TTrcPreferences& p) {
  std::ostringstream s;
  auto list = [&](const char* name, const int32_t* v, int n) {
    s << name << '=';
    for (int i = 0; i < n; ++i) s << v[i] << ' ';
    s << '\n';
  };
#define QV_FIELD(f) s << #f << '=' << p.f << '\n'
  QV_FIELD(DistanceUnit); QV_FIELD(FileAutonumbering); QV_FIELD(SaveAsEx); QV_FIELD(SaveAsExNewOnly);
  QV_FIELD(PrintColor); QV_FIELD(PrintEx); QV_FIELD(DoAuto); QV_FIELD(DoFilter); QV_FIELD(DoAutoZoom);
  QV_FIELD(DoBeep); QV_FIELD(MaximizeNew); QV_FIELD(CopyDescript); QV_FIELD(ShowGrid); QV_FIELD(ShowGridMarks);
  QV_FIELD(ShowEventBar); QV_FIELD(ShowEventInfo); QV_FIELD(AutoScrollV); QV_FIELD(MarkerSpeedLo);
  QV_FIELD(MarkerSpeedHi); QV_FIELD(AccelDelay); QV_FIELD(CheckDevice); QV_FIELD(ConfirmExit); QV_FIELD(RemindSave);
  QV_FIELD(ZoomMode); QV_FIELD(ZoomHorzValue); QV_FIELD(ZoomVertValue); QV_FIELD(KeepPosSize); QV_FIELD(KeepWorkDir);
  QV_FIELD(RegExtOnStart); QV_FIELD(EnableFilesDrop); QV_FIELD(LanguageFile.c_str()); QV_FIELD(HelpFile.c_str());
  QV_FIELD(PrintExSetupFile.c_str()); QV_FIELD(SaveAsExSetupFile.c_str()); QV_FIELD(WorkDir.c_str());
  QV_FIELD(MoveOnClick); QV_FIELD(Add2BatchMode);
#undef QV_FIELD
  list("WPS", p.WPS, 5);
  list("EPS", p.EPS, 5);
  list("VEL_WPS", p.VEL_WPS, 8);
  return s.str();
}

// A record in which every field differs from its default (MoveOnClick stays 1: a load always
// makes it 1).
TTrcPreferences Changed() {
  TTrcPreferences p;
  p.DistanceUnit = 3;
  int32_t* flags[] = {&p.FileAutonumbering, &p.SaveAsEx,     &p.SaveAsExNewOnly, &p.PrintColor,  &p.PrintEx,
                      &p.DoAuto,            &p.DoFilter,     &p.DoAutoZoom,      &p.DoBeep,      &p.MaximizeNew,
                      &p.CopyDescript,      &p.ShowGrid,     &p.ShowGridMarks,   &p.ShowEventBar, &p.ShowEventInfo,
                      &p.AutoScrollV,       &p.CheckDevice,  &p.ConfirmExit,     &p.RemindSave,  &p.KeepPosSize,
                      &p.KeepWorkDir,       &p.RegExtOnStart, &p.EnableFilesDrop};
  for (int32_t* f : flags) *f = 1 - *f;
  p.MarkerSpeedLo = 7;
  p.MarkerSpeedHi = 77;
  p.AccelDelay = 21;
  p.ZoomMode = 1;
  p.ZoomHorzValue = 150;
  p.ZoomVertValue = -5;
  p.LanguageFile = "!russian";
  p.HelpFile = "help.chm";
  p.PrintExSetupFile = "report._pe";
  p.SaveAsExSetupFile = "route._sa";
  p.WorkDir = "/home/user/traces \xE8\xEC\xFF";  // 8-bit text kept as bytes
  const int32_t wps[5] = {1, -8, 12, 1024, 768}, eps[5] = {0, 5, 6, 7, 8};
  const int32_t vel[8] = {1, 2, 3, 4, 5, 6, 7, -8};
  std::copy(wps, wps + 5, p.WPS);
  std::copy(eps, eps + 5, p.EPS);
  std::copy(vel, vel + 8, p.VEL_WPS);
  p.Add2BatchMode = 1105;
  return p;
}

const char* const kDefaultSection =
    "[preferences]\r\n"
    "DistanceUnit=km\r\nFileAutonumbering=0\r\nSaveAsEx=0\r\nSaveAsExNewOnly=1\r\nPrintColor=1\r\nPrintEx=0\r\n"
    "DoAuto=0\r\nDoFilter=0\r\nDoBeep=1\r\nDoAutoZoom=1\r\nMaximizeNew=1\r\nCopyDescript=0\r\nShowGrid=1\r\n"
    "ShowGridMarks=1\r\nShowEventBar=0\r\nShowEventInfo=1\r\nAutoScrollV=0\r\nMarkerSpeedLo=100\r\n"
    "MarkerSpeedHi=30\r\nAccelDelay=10\r\nCheckDevice=1\r\nConfirmExit=0\r\nRemindSave=1\r\nZoomMode=3\r\n"
    "ZoomHorzValue=200\r\nZoomVertValue=200\r\nKeepPosSize=1\r\nKeepWorkDir=1\r\nEnableFilesDrop=1\r\n"
    "RegExtOnStart=0\r\nLanguageFile=\r\nHelpFile=\r\nSaveAsExSetupFile=\r\nPrintExSetupFile=\r\nWorkDir=\r\n"
    "WPS=0, 0, 0, 640, 480\r\nEPS=0, 220, 220, 460, 250\r\nVEL_WPS=557, 31, 676, 123, 3, 30, 122, 574\r\n"
    "MoveOnClick=1\r\nAdd2BatchMode=1104\r\n\r\n";

// Marks a file immutable, so that even root cannot change its permissions. False where the
// file system or the process's rights do not allow it.
bool SetImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

TEST(TTrcPreferences, FirstSaveOfAnInstallationWritesTheSectionInItsOrder) {
  TTempDir dir;
  std::string file = dir.File("trc_user.ini");
  EXPECT_EQ(TTrcPreferences().Save(file.c_str()), 0);
  EXPECT_EQ(ReadFile(file), kDefaultSection);
}

// The shipped file holds the defaults, except that a first start shows the main window
// maximised (not 640 x 480 on any screen).
TEST(TTrcPreferences, ShippedFileHoldsTheDefaultsAndAMaximisedMainWindow) {
  TTrcPreferences expected;
  expected.WPS[0] = 1;
  TTrcPreferences shipped = Changed();
  shipped.Load(QV_DATA_DIR "/trc_user.ini");
  EXPECT_EQ(Describe(shipped), Describe(expected));
  // And it is what an installation writes with that placement, colours included.
  TTempDir dir;
  std::string file = dir.File("trc_user.ini");
  expected.Save(file.c_str());
  TTraceColors().Save(file.c_str());
  EXPECT_EQ(ReadFile(file), ReadFile(QV_DATA_DIR "/trc_user.ini"));
}

TEST(TTrcPreferences, EveryFieldSurvivesSaveAndLoad) {
  TTempDir dir;
  std::string file = dir.File("trc_user.ini");
  TTrcPreferences saved = Changed();
  ASSERT_EQ(saved.Save(file.c_str()), 0);
  TTrcPreferences loaded;
  loaded.Load(file.c_str());
  EXPECT_EQ(Describe(loaded), Describe(saved));
  EXPECT_NE(Describe(loaded), Describe(TTrcPreferences()));
  EXPECT_NE(ReadFile(file).find("DistanceUnit=kf\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(file).find("WPS=1, -8, 12, 1024, 768\r\n"), std::string::npos);
}

TEST(TTrcPreferences, AssignAndSetDefaultsCoverEveryField) {
  TTrcPreferences copy;
  copy.Assign(Changed());
  EXPECT_EQ(Describe(copy), Describe(Changed()));
  copy.SetDefaults();
  EXPECT_EQ(Describe(copy), Describe(TTrcPreferences()));
}

TEST(TTrcPreferences, LoadCases) {
  struct Case {
    const char* what;
    const char* file;  // null: no file
    std::function<void(TTrcPreferences&)> expect;  // applied to the record the load started from
  };
  const Case cases[] = {
      {"no file: every field kept", nullptr, [](TTrcPreferences&) {}},
      {"no section: every field kept", "[other]\r\nDistanceUnit=ft\r\n", [](TTrcPreferences&) {}},
      {"empty section: metres, other keys their defaults", "[preferences]\r\n",
       [](TTrcPreferences& p) {
         TTrcPreferences d;
         d.DistanceUnit = 1;
         std::copy(p.WPS, p.WPS + 5, d.WPS);  // placements without their keys stay
         std::copy(p.EPS, p.EPS + 5, d.EPS);
         std::copy(p.VEL_WPS, p.VEL_WPS + 8, d.VEL_WPS);
         p.Assign(d);
       }},
      {"unit keys", "[preferences]\r\nDistanceUnit=mi\r\n", [](TTrcPreferences& p) {
         TTrcPreferences d;
         d.DistanceUnit = 4;
         std::copy(p.WPS, p.WPS + 5, d.WPS);
         std::copy(p.EPS, p.EPS + 5, d.EPS);
         std::copy(p.VEL_WPS, p.VEL_WPS + 8, d.VEL_WPS);
         p.Assign(d);
       }},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    std::string file = dir.File("trc_user.ini");
    if (c.file) WriteFile(file, c.file);
    TTrcPreferences loaded = Changed(), expected = Changed();
    c.expect(expected);
    loaded.Load(file.c_str());
    EXPECT_EQ(Describe(loaded), Describe(expected)) << c.what;
  }
}

TEST(TTrcPreferences, DistanceUnitWithoutFileOrKey) {
  TTempDir dir;
  TTrcPreferences fresh;
  fresh.Load(dir.File("trc_user.ini").c_str());
  EXPECT_EQ(fresh.DistanceUnit, 0);  // no file: the record's kilometres
  WriteFile(dir.File("trc_user.ini"), "[preferences]\r\nShowGrid=1\r\n");
  fresh.Load(dir.File("trc_user.ini").c_str());
  EXPECT_EQ(fresh.DistanceUnit, 1);  // a section without the key: metres
}

TEST(TTrcPreferences, KeyValueCases) {
  struct Case {
    const char* line;
    std::function<bool(const TTrcPreferences&)> check;
  };
  const Case cases[] = {
      {"DistanceUnit=mt", [](auto& p) { return p.DistanceUnit == 1; }},
      {"DistanceUnit=ft", [](auto& p) { return p.DistanceUnit == 2; }},
      {"DistanceUnit=kf", [](auto& p) { return p.DistanceUnit == 3; }},
      {"DistanceUnit=km", [](auto& p) { return p.DistanceUnit == 0; }},
      {"DistanceUnit=MT", [](auto& p) { return p.DistanceUnit == 0; }},  // keys are exact
      {"DistanceUnit=", [](auto& p) { return p.DistanceUnit == 1; }},    // empty: the default "mt"
      {"MoveOnClick=0", [](auto& p) { return p.MoveOnClick == 1; }},
      {"ShowGrid=0", [](auto& p) { return p.ShowGrid == 0; }},
      {"ZoomMode=abc", [](auto& p) { return p.ZoomMode == 3; }},        // not a number: the default
      {"MarkerSpeedLo=99999999999", [](auto& p) { return p.MarkerSpeedLo == 100; }},
      {"Add2BatchMode=1103", [](auto& p) { return p.Add2BatchMode == 1103; }},
      {"WPS=1, 10", [](auto& p) { return p.WPS[0] == 1 && p.WPS[1] == 10 && p.WPS[2] == 0 && p.WPS[3] == 640 && p.WPS[4] == 480; }},
      {"WPS=1,10,20,30,40,50", [](auto& p) { return p.WPS[0] == 1 && p.WPS[4] == 40; }},
      {"WPS=7 , 8", [](auto& p) { return p.WPS[0] == 7 && p.WPS[1] == 0; }},  // the comma follows the number
      {"WPS=x, 1", [](auto& p) { return p.WPS[0] == 0 && p.WPS[3] == 640; }},
      {"EPS=1, 2, 3", [](auto& p) { return p.EPS[0] == 1 && p.EPS[2] == 3 && p.EPS[3] == 460 && p.EPS[4] == 250; }},
      {"VEL_WPS=9, 9, 9, 9, 9, 9, 9", [](auto& p) { return p.VEL_WPS[6] == 9 && p.VEL_WPS[7] == 574; }},
      {"VEL_WPS=", [](auto& p) { return p.VEL_WPS[0] == 557 && p.VEL_WPS[7] == 574; }},
      {"LanguageFile=!english", [](auto& p) { return p.LanguageFile == "!english"; }},
      {"WorkDir", [](auto& p) { return p.WorkDir == ""; }},  // a bare key
  };
  for (const Case& c : cases) {
    TTempDir dir;
    std::string file = dir.File("trc_user.ini");
    WriteFile(file, std::string("[preferences]\n") + c.line + "\n");
    TTrcPreferences p;
    p.Load(file.c_str());
    EXPECT_TRUE(c.check(p)) << c.line << "\n" << Describe(p);
  }
}

TEST(TTrcPreferences, SaveKeepsOtherSectionsAndKeyPlaces) {
  TTempDir dir;
  std::string file = dir.File("trc_user.ini");
  const std::string foreign = "[report]\r\n; the user's own notes\r\nTitle=\xC0\xC1 line\r\nbare\r\nx = y \r\n\r\n";
  WriteFile(file, foreign + "[preferences]\r\nWorkDir=/old\r\nMyKey=kept\r\nDistanceUnit=ft\r\n\r\n");
  TTrcPreferences p;
  p.WorkDir = "/new";
  ASSERT_EQ(p.Save(file.c_str()), 0);
  std::string text = ReadFile(file);
  EXPECT_EQ(text.substr(0, foreign.size()), foreign);
  // Keys already there keep their place; the others follow in the file's order.
  EXPECT_EQ(text.substr(foreign.size()).rfind("[preferences]\r\nWorkDir=/new\r\nMyKey=kept\r\nDistanceUnit=km\r\n"
                                              "FileAutonumbering=0\r\n", 0),
            0u)
      << text;
}

TEST(TTrcPreferences, FailedSaveIsReportedAndLeavesTheFolderAlone) {
  TTempDir dir;
  RecordingReporter reporter;
  std::string file = dir.File("missing/trc_user.ini");
  EXPECT_EQ(TTrcPreferences().Save(file.c_str()), 1);
  ASSERT_EQ(reporter.reports.size(), 1u);
  EXPECT_EQ(reporter.reports[0].text, kTextWriteError);
  EXPECT_EQ(reporter.reports[0].caption, kTextErrorCaption);
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// A save the user asks for (a dialog's OK) reports every failure; the save at the program's
// close reports only access denied (4): a new file the folder refuses cannot be created (1),
// which a program folder closed to the user makes the case at every exit. Run as a user who
// is not root, against the system's own checks; an existing file refused is injected.
TEST(TTrcPreferences, TheSaveAtCloseReportsOnlyAccessDenied) {
  struct Case {
    const char* what;
    bool exists;
    TSettingsReport which;
    int result;
    std::vector<int32_t> reported;
  };
  const Case cases[] = {
      {"new file, closed folder, asked", false, TSettingsReport::Every, 1, {kTextWriteError}},
      {"new file, closed folder, at close", false, TSettingsReport::Denied, 1, {}},
      {"existing file refused, asked", true, TSettingsReport::Every, 4, {kTextNoWritePermission}},
      {"existing file refused, at close", true, TSettingsReport::Denied, 4, {kTextNoWritePermission}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    other_user::TLockedFolder locked(dir.Path());
    const std::string file = locked.File("trc_user.ini");
    if (c.exists) {
      WriteFile(file, "[preferences]\r\nWorkDir=/old\r\n\r\n");
      ASSERT_EQ(::chown(file.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    }
    locked.Lock();
    // The child answers the save result and the ids reported, one digit pair each.
    const int answer = other_user::Run([&] {
      RecordingReporter reporter;
      if (c.exists) {
        SetFileReplaceFault([](TFileReplaceStep step, const char*) { return step == TFileReplaceStep::Permission ? EPERM : 0; });
      }
      const int result = TTrcPreferences().Save(file.c_str(), c.which);
      SetFileReplaceFault(nullptr);
      int code = result;
      for (const auto& r : reporter.reports) code = code * 10 + (r.text == kTextWriteError ? 2 : r.text == kTextNoWritePermission ? 3 : 9);
      return code;
    });
    int expected = c.result;
    for (int32_t id : c.reported) expected = expected * 10 + (id == kTextWriteError ? 2 : 3);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(locked.Count(), c.exists ? 1 : 0);
  }
}

TEST(TTrcPreferences, UnreadableFileIsNotReplaced) {
  // A file that is there but cannot be read (here: beyond the size a settings file may have)
  // would lose every other section if it were written over.
  TTempDir dir;
  RecordingReporter reporter;
  std::string file = dir.File("trc_user.ini");
  std::string big(TIni::kMaxFileSize + 10, ';');
  WriteFile(file, big);
  EXPECT_NE(TTrcPreferences().Save(file.c_str()), 0);
  EXPECT_NE(TTraceColors().Save(file.c_str()), 0);
  EXPECT_EQ(ReadFile(file), big);
  EXPECT_EQ(reporter.reports.size(), 2u);
}

TEST(TTrcPreferences, AccessDeniedReportsNoPermissionAndKeepsTheOldFile) {
  TTempDir dir;
  std::string file = dir.File("trc_user.ini");
  const std::string old = "[preferences]\r\nShowGrid=0\r\n\r\n";
  WriteFile(file, old);
  ::chmod(file.c_str(), 0444);  // a save first tries to make the file writable again
  if (!SetImmutable(file, true)) GTEST_SKIP() << "the file system does not let this process lock a file";
  RecordingReporter reporter;
  int result = TTrcPreferences().Save(file.c_str());
  SetImmutable(file, false);
  EXPECT_EQ(result, 4);
  ASSERT_EQ(reporter.reports.size(), 1u);
  EXPECT_EQ(reporter.reports[0].text, kTextNoWritePermission);
  EXPECT_EQ(reporter.reports[0].caption, kTextErrorCaption);
  EXPECT_EQ(reporter.reports[0].path, file);
  EXPECT_EQ(ReadFile(file), old);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path(), ec))  // no temporary left behind
    EXPECT_EQ(e.path().filename(), "trc_user.ini");
}

// A language is name.lng of the program folder: a name that holds a folder separator would
// lead out of it (or into a folder of it) and is refused.
TEST(TTrcPreferences, ALanguageFileNameStaysInTheProgramFolder) {
  struct {
    const char* name;
    bool allowed;
  } cases[] = {
      {"russian", true}, {"my language", true}, {"..", true},  // "...lng" in the program folder
      {"../outside", false}, {"/etc/passwd", false}, {"sub/inner", false}, {"russian/", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TTrcPreferences::IsLanguageFileName(c.name), c.allowed) << c.name;
}
