// The utility menu: [util] entries read as a table, the menu built from them, captions
// under the built-in language and under a language file, and the click that loads an
// entry's module once and calls it with the utility request.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>

#include "app/modules/TModules.h"
#include "core/config/TIni.h"
#include "core/text/TStringResource.h"
#include "tests/modules/ModuleFixture.h"

namespace modules_test {
namespace {

struct UtilCase {
  const char* settings;
  int count;           // entries read
  int items;           // of them with a module (a menu item)
  const char* module;  // first entry with a module
  const char* caption;
  int captionId;
};

TEST(UtilEntriesTest, ReadAsATable) {
  const UtilCase cases[] = {
      {"", 0, 0, "", "", -1},                                       // no [util]
      {"[util]\n", 0, 0, "", "", -1},                               // no count
      {"[util]\ncount=0\nutil_01=a.so|A\n", 0, 0, "", "", -1},      // count 0 hides the menu
      {"[util]\ncount=1\nutil_01=flash.so|Flash\n", 1, 1, "flash.so", "Flash", -1},
      {"[util]\ncount=1\nutil_01=flash.so|Flash|41000\n", 1, 1, "flash.so", "Flash", 41000},
      {"[util]\ncount=1\nutil_01=flash.so|Flash|x\n", 1, 1, "flash.so", "Flash", -1},  // id not a number
      {"[util]\ncount=1\nutil_01=flash.so\n", 1, 0, "", "", -1},       // no '|': no item
      {"[util]\ncount=1\nutil_01=\n", 1, 0, "", "", -1},               // empty
      {"[util]\ncount=3\nutil_02=b.so|B\n", 3, 1, "b.so", "B", -1},     // missing keys left out
      {"[util]\ncount=-5\nutil_01=a.so|A\n", 0, 0, "", "", -1},        // negative count
      {"[util]\ncount=250\nutil_01=a.so|A\n", 99, 1, "a.so", "A", -1}, // held at 99
      {"[util]\ncount=many\nutil_01=a.so|A\n", 0, 0, "", "", -1},
      {"[util]\ncount=1\nutil_01=|Caption\n", 1, 1, "", "Caption", -1},  // no module name
  };
  for (const UtilCase& c : cases) {
    SCOPED_TRACE(c.settings);
    TIni ini(nullptr);
    ini.ParseText(c.settings);
    std::vector<TModuleUtilInfo> entries = ReadUtilEntries(ini);
    ASSERT_EQ(static_cast<int>(entries.size()), c.count);
    int items = 0;
    const TModuleUtilInfo* first = nullptr;
    for (const TModuleUtilInfo& e : entries) {
      if (e.Module.Length() || e.Caption.Length()) {
        ++items;
        if (!first) first = &e;
      }
    }
    EXPECT_EQ(items, c.items);
    if (first) {
      EXPECT_EQ(first->Module, c.module);
      EXPECT_EQ(first->Caption, c.caption);
      EXPECT_EQ(first->CaptionId, c.captionId);
    }
  }
}

class UtilMenuTest : public ModuleFolder {
protected:
  void Build(const std::string& settings) {
    WriteFile("quorvex.ini", settings);
    modules = std::make_unique<TModules>(Folder());
    menu = window.menuBar()->addMenu("Utilities");
    modules->Util()->BuildMenu(menu);
  }
  QAction* Item(int i) const { return menu->actions().value(i); }

  QMainWindow window;
  QMenu* menu = nullptr;
  std::unique_ptr<TModules> modules;
};

TEST_F(UtilMenuTest, MenuIsHiddenWithoutEntries) {
  Build("[common]\nloglevel=7\n");
  EXPECT_TRUE(menu->actions().isEmpty());
  EXPECT_FALSE(menu->menuAction()->isVisible());
}

TEST_F(UtilMenuTest, OneItemPerEntryWithAModuleCaptionedInTheBuiltInLanguage) {
  Build("[util]\ncount=3\nutil_01=flash.so|Flash memory|41000\nutil_02=nothing\nutil_03=other.so|\xCF\xF0\xE8\xE1\xEE\xF0\n");
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_TRUE(menu->menuAction()->isVisible());
  EXPECT_EQ(Item(0)->text(), QString("Flash memory"));
  EXPECT_EQ(Item(0)->toolTip(), QString("Flash memory"));
  EXPECT_EQ(Item(0)->data().toInt(), 0);
  EXPECT_EQ(Item(1)->text(), QString::fromUtf8("Прибор"));  // code page 1251 in the file
  EXPECT_EQ(Item(1)->data().toInt(), 2);
}

TEST_F(UtilMenuTest, UnderALanguageFileCaptionsAreTheTextsOfTheirIds) {
  Build("[util]\ncount=2\nutil_01=flash.so|Flash memory|41000\nutil_02=other.so|Other\n");
  TStringResource strings;
  strings.FileName = "german.lng";
  strings.SetString(41000, "Flash-Speicher");
  g_StringResource = &strings;
  modules->UpdateCaptions();
  EXPECT_EQ(Item(0)->text(), QString("Flash-Speicher"));
  EXPECT_EQ(Item(1)->text(), QString(""));  // no id: the text of id -1, which is none
  g_StringResource = nullptr;
  modules->UpdateCaptions();
  EXPECT_EQ(Item(0)->text(), QString("Flash memory"));
}

// The caption keeps its mnemonic marker in the menu; the status-bar hint and the tooltip show
// the text as it reads: no marker, and "&&" as one '&'. Under the built-in language and under
// a language file alike.
TEST_F(UtilMenuTest, HintAndTooltipShowTheCaptionWithoutItsMnemonicMarker) {
  struct Case {
    const char* caption;
    const char* hint;
  } cases[] = {
      {"Read the OTDR &memory...", "Read the OTDR memory..."},
      {"&Flash", "Flash"},
      {"Start && Exit", "Start & Exit"},
      {"&&&Both", "&Both"},
      {"Copy &&&paste", "Copy &paste"},
      {"Plain", "Plain"},
      {"Trailing&", "Trailing"},
      {"", ""},
  };
  std::string settings = "[util]\ncount=" + std::to_string(std::size(cases)) + "\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    settings += "util_0" + std::to_string(i + 1) + "=u.so|" + cases[i].caption + "|" + std::to_string(41000 + i) + "\n";
  Build(settings);
  ASSERT_EQ(menu->actions().size(), static_cast<int>(std::size(cases)));
  TStringResource strings;
  strings.FileName = "german.lng";
  for (size_t i = 0; i < std::size(cases); ++i) strings.SetString(static_cast<int>(41000 + i), cases[i].caption);
  for (TStringResource* language : {static_cast<TStringResource*>(nullptr), &strings}) {
    SCOPED_TRACE(language ? "language file" : "built-in");
    g_StringResource = language;
    modules->UpdateCaptions();
    for (size_t i = 0; i < std::size(cases); ++i) {
      QAction* item = Item(static_cast<int>(i));
      EXPECT_EQ(item->text().toStdString(), cases[i].caption);
      EXPECT_EQ(item->statusTip().toStdString(), cases[i].hint) << cases[i].caption;
      EXPECT_EQ(item->toolTip().toStdString(), cases[i].hint) << cases[i].caption;
    }
  }
  g_StringResource = nullptr;
}

TEST_F(UtilMenuTest, ClickLoadsTheModuleOnceAndCallsItWithTheRequest) {
  Install("fake_util", "util.so");
  Build("[util]\ncount=1\nutil_01=util.so|Utility\n");
  Item(0)->trigger();
  EXPECT_EQ(CountLogged("fake util: value=1 - - -"), 1) << Logged();  // no instrument yet

  TXKMDevInfo* record = reinterpret_cast<TXKMDevInfo*>(0x1000);
  TPort* port = reinterpret_cast<TPort*>(0x2000);
  TOTDR* device = reinterpret_cast<TOTDR*>(0x3000);
  modules->Util()->SetContext(port, record, device);
  EXPECT_EQ(modules->Util()->Args().Port, port);
  EXPECT_EQ(modules->Util()->Args().DevInfo, record);
  EXPECT_EQ(modules->Util()->Args().Device, device);
  Item(0)->trigger();
  EXPECT_EQ(CountLogged("fake util: value=1 port record device"), 1) << Logged();

  modules->Util()->SetContext(nullptr, nullptr, nullptr);  // the instrument is freed
  Item(0)->trigger();
  EXPECT_EQ(CountLogged("fake util: value=1 - - -"), 2);
  EXPECT_EQ(CountLogged("module loaded: " + Path("util.so")), 1);
  EXPECT_TRUE(Item(0)->isEnabled());
  EXPECT_TRUE(prompter.requests.empty());
}

TEST_F(UtilMenuTest, AnEntryWithoutModuleOrServiceIsDisabled) {
  Install("fake_noservice", "noservice.so");
  Build("[util]\ncount=3\nutil_01=absent.so|Absent\nutil_02=noservice.so|No service\nutil_03=../util.so|Outside\n");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Item(i)->trigger();
    EXPECT_FALSE(Item(i)->isEnabled());
  }
  EXPECT_EQ(prompter.requests.size(), 2u);  // the two files that did not load
  EXPECT_EQ(CountLogged("module loaded: " + Path("noservice.so")), 1);
}

}  // namespace
}  // namespace modules_test
