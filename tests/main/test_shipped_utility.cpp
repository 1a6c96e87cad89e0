// The shipped settings' utility entry (the device memory reader) under every language: the
// built-in English texts and the two fixture languages of another script. The entry shows
// the language's text for its caption id, and no start logs a missing language text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/TempDir.h"
#include "app/main/sd_Main.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* language;  // the fixture language file without ".lng"; empty: built-in English
  const char* caption;   // the entry's text, UTF-8
  const char* hint;      // its tooltip: the text without the mnemonic marker
};

const Case kCases[] = {
    {"", "Read the OTDR &memory...", "Read the OTDR memory..."},
    {"russian", "Чтение &памяти рефлектометра...", "Чтение памяти рефлектометра..."},
    {"chinese", "读取仪器存储器(&M)...", "读取仪器存储器(M)..."},
};

class ShippedUtility : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    const fs::path data = fs::path(QV_TEST_DATA).parent_path().parent_path() / "data";
    fs::copy_file(data / "quorvex.ini", dir.Path() / "quorvex.ini");
    for (const char* name : {"automat.so", "tracecardlib.so", "trc2sor.so"})
      fs::copy_file(fs::path(QV_BIN_DIR) / name, dir.Path() / name);
    const std::string language = GetParam().language;
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\n"
                                            << (language.empty() ? "" : "LanguageFile=" + language + "\n");
    if (!language.empty())
      fs::copy_file(fs::path(QV_TEST_DATA) / "lang" / (language + ".lng"), dir.Path() / (language + ".lng"));
    // The main window makes and frees the program's unit and language objects.
    savedUnit = g_LenUnit;
    savedStrings = g_StringResource;
  }
  void TearDown() override {
    g_LenUnit = savedUnit;
    g_StringResource = savedStrings;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  TLenUnit* savedUnit = nullptr;
  TStringResource* savedStrings = nullptr;
};

TEST_P(ShippedUtility, TheMemoryReaderEntryHasTheLanguagesCaption) {
  QString text, hint;
  bool visible = false;
  {
    TfrmMain window(dir.Path().string());
    QMenu* util = window.Menu("mnUtil");
    ASSERT_NE(util, nullptr);
    visible = util->menuAction()->isVisible();
    ASSERT_EQ(util->actions().size(), 1);
    text = util->actions()[0]->text();
    hint = util->actions()[0]->toolTip();
  }
  EXPECT_TRUE(visible);
  EXPECT_EQ(text.toStdString(), GetParam().caption);
  EXPECT_EQ(hint.toStdString(), GetParam().hint);
  EXPECT_TRUE(prompter.requests.empty());
  std::ifstream log(dir.File("quorvex.log"));
  const std::string entries((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(entries.find("string resource not found"), std::string::npos) << entries;
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedUtility, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(*info.param.language ? info.param.language : "english");
                         });

}  // namespace
