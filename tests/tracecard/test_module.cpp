// tracecardlib.so loaded by name from a program folder and called through its exports, as the
// program and the launcher call it. Its modal dialog and boxes are driven by a timer, the way
// a user would: fill in a field, press a button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "core/system/TLogFile.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/ElfSymbols.h"
#include "tests/support/LanguageFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tracecard/ModuleFolder.h"
#include "tests/tracecard/TabFit.h"
#include "tests/tracecard/TracecardFixtures.h"
#include "tools/tracecard/TracecardExports.h"
#include "trace/TTrc.h"

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTimer>

using namespace tracecard_test;

namespace {

class TracecardHost {
public:
  bool Load(const std::string& path) {
    if (!library.Open(path)) return false;
    DllInit = reinterpret_cast<TTracecardDllInitFn>(library.Symbol("_DllInit"));
    Service = reinterpret_cast<TTracecardServiceFn>(library.Symbol("_ServiceFunction"));
    Show = reinterpret_cast<TShowTracecardFn>(library.Symbol("_ShowTracecard"));
    return DllInit && Service && Show;
  }
  DynamicLibrary library;
  TTracecardDllInitFn DllInit = nullptr;
  TTracecardServiceFn Service = nullptr;
  TShowTracecardFn Show = nullptr;
};

// Acts on the first visible top-level window that `match` accepts, once, from inside the
// modal loop that shows it. Whatever is still open after 10 s is closed, so that a test that
// goes wrong fails instead of hanging.
class Driver {
public:
  Driver(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) : match_(match), act_(act) {
    clock_.start();
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (!done_ && match_(w)) {
          done_ = true;
          act_(w);
          return;
        }
        if (clock_.elapsed() > 10000)
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
    });
    timer_.start();
  }
  bool Done() const { return done_; }

private:
  std::function<bool(QWidget*)> match_;
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool done_ = false;
};

bool IsDialog(QWidget* w) { return w->objectName() == "frmTracecard"; }
bool IsBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

template <class T>
T* Child(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The text and caption of a box, then the box closed as the user would.
struct SeenBox {
  std::string text;
  std::string caption;
};
std::function<void(QWidget*)> Record(SeenBox& seen) {
  return [&seen](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    seen.text = box->text().toStdString();
    seen.caption = box->windowTitle().toStdString();
    box->accept();
  };
}

class TracecardModule : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(host.Load(folder.Library())) << host.library.Error(); }

  std::string Fixture(const std::string& name) {
    WriteFixtureFile(folder.File(name));
    return folder.File(name);
  }

  ModuleFolder folder;
  TracecardHost host;
};

TEST(TracecardExports, DynamicSymbolsAreTheEntryPointsAlone) {
  std::string error;
  const auto symbols = DefinedDynamicSymbols(std::string(QV_BIN_DIR) + "/tracecardlib.so", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(symbols, std::set<std::string>({"_DllInit", "_ServiceFunction", "_ShowTracecard"}));
}

TEST_F(TracecardModule, DllInitKeepsTheLogAndGivesItBack) {
  TLogFile log(folder.File("quorvex.log").c_str());
  EXPECT_EQ(host.DllInit(&log), &log);
  EXPECT_EQ(host.DllInit(nullptr), nullptr);
}

TEST_F(TracecardModule, OtherServicesAndMissingDocumentsAnswerZero) {
  TTrc document;
  int value = 0;
  for (int type : {0, 3, -1, 1000}) EXPECT_EQ(host.Service(type, &value, &document), 0) << type;
  EXPECT_EQ(host.Service(1, &value, nullptr), 0);
  EXPECT_EQ(host.Show(nullptr, nullptr, 0, 1), 0);
}

TEST_F(TracecardModule, OkInFileModeWritesTheFieldIntoTheFile) {
  std::string path = Fixture("a.sor");
  const auto before = ReadBytes(path);
  std::string caption;
  bool tool = false;
  Driver driver(IsDialog, [&](QWidget* w) {
    caption = w->windowTitle().toStdString();
    tool = (w->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    Child<QLineEdit>(w, "EditCID")->setText("Set by the user");
    Child<QPushButton>(w, "btnOk")->click();
  });
  EXPECT_EQ(host.Show(path.data(), nullptr, 0, 1), 1);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(caption, "Information - [a.sor]");
  EXPECT_TRUE(tool);

  TSorData back;
  TSorFile in(path.c_str(), "rb");
  back.Read(in);
  ASSERT_EQ(in.error, 0);
  EXPECT_STREQ(back.GenParams->CID.c_str(), "Set by the user");
  auto oldBlocks = Blocks(before);
  auto newBlocks = Blocks(ReadBytes(path));
  ASSERT_EQ(oldBlocks.size(), newBlocks.size());
  ASSERT_TRUE(newBlocks.count("Odd"));
  for (const auto& [id, bytes] : oldBlocks)
    if (id != "GenParams" && id != "Cksum") { EXPECT_EQ(newBlocks[id], bytes) << id; }
}

TEST_F(TracecardModule, CancelWritesNothing) {
  std::string path = Fixture("a.sor");
  const auto before = ReadBytes(path);
  Driver driver(IsDialog, [](QWidget* w) {
    Child<QLineEdit>(w, "EditCID")->setText("dropped");
    Child<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_EQ(host.Show(path.data(), nullptr, 0, 0), 0);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(TracecardModule, AnUnreadableFileGivesBox3101AndNoDialog) {
  std::string path = folder.File("missing.sor");
  SeenBox seen;
  Driver driver(IsBox, Record(seen));
  Driver noDialog(IsDialog, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(host.Show(path.data(), nullptr, 0, 1), -1);  // a failure, told apart from a cancel
  EXPECT_TRUE(driver.Done());
  EXPECT_FALSE(noDialog.Done());
  EXPECT_EQ(seen.text, "Error reading file.");
  EXPECT_EQ(seen.caption, path);
}

TEST_F(TracecardModule, AFailedWriteGivesBox3102AndKeepsTheFile) {
  std::string path = Fixture("a.sor");
  const auto before = ReadBytes(path);
  SeenBox seen;
  Driver dialog(IsDialog, [](QWidget* w) {
    Child<QLineEdit>(w, "EditCID")->setText("never written");
    Child<QPushButton>(w, "btnOk")->click();
  });
  Driver box(IsBox, Record(seen));
  int result = -1;
  {
    FileSizeLimit limit;
    result = host.Show(path.data(), nullptr, 0, 1);
  }
  EXPECT_EQ(result, -1);  // a failure, told apart from a cancel
  EXPECT_TRUE(box.Done());
  EXPECT_EQ(seen.text, "Error writing file.");
  EXPECT_EQ(seen.caption, path);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(TracecardModule, TraceModeEditsTheProgramsCopy) {
  TTrc document;
  FillFixture(*document.Data);
  document.FileName = "/traces/span 3.sor";
  int value = 0;
  std::string caption;
  Driver edit(IsDialog, [&](QWidget* w) {
    caption = w->windowTitle().toStdString();
    Child<QLineEdit>(w, "EditOP")->setText("Night shift");
    Child<QPushButton>(w, "btnOk")->click();
  });
  EXPECT_EQ(host.Service(1, &value, &document), 1);
  EXPECT_EQ(caption, "Information - [span 3.sor]");
  EXPECT_STREQ(document.Data->GenParams->OP.c_str(), "Night shift");
}

TEST_F(TracecardModule, ReadOnlyTraceModeCannotBeConfirmed) {
  TTrc document;
  FillFixture(*document.Data);
  int value = 0;
  bool okEnabled = true, cidReadOnly = false;
  Driver look(IsDialog, [&](QWidget* w) {
    okEnabled = Child<QPushButton>(w, "btnOk")->isEnabled();
    cidReadOnly = Child<QLineEdit>(w, "EditCID")->isReadOnly();
    Child<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_EQ(host.Service(2, &value, &document), 0);
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(cidReadOnly);
}

// The clipboard outlives the library: Copy on one file, unload, load again, Paste on another.
TEST_F(TracecardModule, TheClipboardSurvivesAnUnload) {
  std::string a = Fixture("a.sor");
  const auto aBefore = ReadBytes(a);
  TSorData plain;
  plain.SupParams->OMSN = "own";
  std::string b = folder.File("b.sor");
  ASSERT_EQ(plain.SaveToFile(b.c_str(), "wb"), 0);

  {
    Driver copy(IsDialog, [](QWidget* w) {
      Child<QLineEdit>(w, "EditCID")->setText("Copied cable");
      Child<QPushButton>(w, "btnCopy")->click();
      Child<QPushButton>(w, "btnCancel")->click();
    });
    char display[] = "Span A";
    EXPECT_EQ(host.Show(a.data(), display, 0, 1), 0);
    ASSERT_TRUE(copy.Done());
  }
  EXPECT_EQ(ReadBytes(a), aBefore);  // Copy is no OK
  host.library.Close();
  EXPECT_EQ(ReadText(folder.File("quorvex._sv")),
            "[tracecard.save]\r\n"
            "CID=Copied cable\r\n"
            "FID=Fibre 12\r\n"
            "FT=652\r\n"
            "OL=Exchange North\r\n"
            "TL=Cabinet 9\r\n"
            "CCD=CC-41\r\n"
            "CDF=RC\r\n"
            "OP=M. Ortega\r\n"
            "CMT=after repair\r\n"
            "FileName=Span A\r\n"
            "\r\n");

  ASSERT_TRUE(host.Load(folder.Library())) << host.library.Error();
  std::string shownSource;
  Driver paste(IsDialog, [&](QWidget* w) {
    shownSource = Child<QLabel>(w, "lblFileName")->text().toStdString();
    Child<QPushButton>(w, "btnPaste")->click();
    Child<QPushButton>(w, "btnOk")->click();
  });
  EXPECT_EQ(host.Show(b.data(), nullptr, 0, 1), 1);
  EXPECT_EQ(shownSource, "Span A");
  TSorData back;
  TSorFile in(b.c_str(), "rb");
  back.Read(in);
  ASSERT_EQ(in.error, 0);
  const TSorBlockGeneralParameters& g = *back.GenParams;
  EXPECT_STREQ(g.CID.c_str(), "Copied cable");
  EXPECT_STREQ(g.FID.c_str(), "Fibre 12");
  EXPECT_EQ(g.FT, 652);
  EXPECT_STREQ(g.OL.c_str(), "Exchange North");
  EXPECT_STREQ(g.TL.c_str(), "Cabinet 9");
  EXPECT_STREQ(g.CCD.c_str(), "CC-41");
  EXPECT_STREQ(g.CDF.c_str(), "RC");
  EXPECT_STREQ(g.OP.c_str(), "M. Ortega");
  EXPECT_STREQ(g.CMT.c_str(), "after repair");
  EXPECT_STREQ(back.SupParams->OMSN.c_str(), "own");
}

// Paste alone is a change the caller is told about, even when the dialog is then cancelled.
TEST_F(TracecardModule, PasteCountsAsAChange) {
  std::string path = Fixture("a.sor");
  Driver paste(IsDialog, [](QWidget* w) {
    Child<QPushButton>(w, "btnPaste")->click();
    Child<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_EQ(host.Show(path.data(), nullptr, 0, 1), 1);
}

// The preferences of the program folder: the distance unit and a language file (whose caption
// format is taken only while it takes the same text).
TEST_F(TracecardModule, PreferencesChooseTheUnitAndTheLanguage) {
  std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nDistanceUnit=ft\r\nLanguageFile=test\r\n";
  std::ofstream(folder.File("test.lng")) << "charset=1251\r\n\r\n[Texts]\r\n20101=Kabel:\r\n20000=Info %s\r\n";
  std::string path = Fixture("a.sor");
  std::string title, cid, lmax, lres;
  Driver look(IsDialog, [&](QWidget* w) {
    title = w->windowTitle().toStdString();
    cid = Child<QLabel>(w, "lblCID")->text().toStdString();
    lmax = Child<QLabel>(w, "lblLmaxUnit")->text().toStdString();
    lres = Child<QLabel>(w, "lblLresUnit")->text().toStdString();
    Child<QPushButton>(w, "btnCancel")->click();
  });
  host.Show(path.data(), nullptr, 1, 1);
  EXPECT_EQ(title, "Info a.sor");
  EXPECT_EQ(cid, "Kabel:");
  EXPECT_EQ(lmax, "ft");
  EXPECT_EQ(lres, "ft");

  // A caption format that would read another argument is not used.
  std::ofstream(folder.File("test.lng")) << "[Texts]\r\n20000=Info %d\r\n";
  Driver again(IsDialog, [&](QWidget* w) {
    title = w->windowTitle().toStdString();
    Child<QPushButton>(w, "btnCancel")->click();
  });
  host.Show(path.data(), nullptr, 1, 1);
  EXPECT_EQ(title, "Information - [a.sor]");

  // Nor one that pads the name to more characters than any caption holds.
  std::ofstream(folder.File("test.lng")) << "[Texts]\r\n20000=Info %100000s\r\n";
  Driver wide(IsDialog, [&](QWidget* w) {
    title = w->windowTitle().toStdString();
    Child<QPushButton>(w, "btnCancel")->click();
  });
  host.Show(path.data(), nullptr, 1, 1);
  EXPECT_EQ(title, "Information - [a.sor]");
}

// Language files lie in the program folder: a name that leads out of it is not loaded, and the
// log says so (a file of that name beside the program folder is there to be found).
TEST_F(TracecardModule, ALanguageNameThatLeavesTheProgramFolderIsRefused) {
  std::ofstream(folder.File("quorvex.ini")) << "[common]\r\nloglevel=7\r\n";
  const std::filesystem::path outside = folder.dir.Path().parent_path();
  const std::string name = folder.dir.Path().filename().string();
  struct {
    std::string language;
    std::string file;  // where a loader that followed the name would find it
  } cases[] = {
      {"../" + name + "-outside", (outside / (name + "-outside.lng")).string()},
      {"sub/inner", folder.File("sub/inner.lng")},
      {folder.File("own"), folder.File("own.lng")},  // a full path, even into the program folder
  };
  std::string path = Fixture("a.sor");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
    std::ofstream(c.file) << "charset=1251\r\n\r\n[Texts]\r\n20101=Kabel:\r\n";
    std::filesystem::remove(folder.File("quorvex.log"));
    std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nLanguageFile=" << c.language << "\r\n";
    std::string cid;
    Driver look(IsDialog, [&](QWidget* w) {
      cid = Child<QLabel>(w, "lblCID")->text().toStdString();
      Child<QPushButton>(w, "btnCancel")->click();
    });
    host.Show(path.data(), nullptr, 1, 1);
    std::filesystem::remove(c.file);
    EXPECT_EQ(cid, "Cable ID:");
    const std::string log = ReadText(folder.File("quorvex.log"));
    EXPECT_NE(log.find("R E\t Error loading resource file: " + c.language), std::string::npos) << log;
    EXPECT_EQ(log.find("string resources loaded from file"), std::string::npos) << log;
  }
}

// Languages that cannot be loaded leave the English texts and an 'R' entry in the log that the
// launcher's call opens in the program folder.
TEST_F(TracecardModule, ALanguageThatCannotBeLoadedLeavesEnglish) {
  std::string path = Fixture("a.sor");
  struct {
    const char* name;
    const char* entry;
  } cases[] = {{"!Russian", "R E\t Error loading resource:  !Russian"},
               {"nowhere", "R E\t Error loading resource file: "}};
  std::ofstream(folder.File("quorvex.ini")) << "[common]\r\nloglevel=7\r\n";
  for (const auto& c : cases) {
    std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nLanguageFile=" << c.name << "\r\n";
    std::string cid;
    Driver look(IsDialog, [&](QWidget* w) {
      cid = Child<QLabel>(w, "lblCID")->text().toStdString();
      Child<QPushButton>(w, "btnCancel")->click();
    });
    host.Show(path.data(), nullptr, 1, 1);
    EXPECT_EQ(cid, "Cable ID:") << c.name;
    EXPECT_NE(ReadText(folder.File("quorvex.log")).find(c.entry), std::string::npos)
        << c.name << "\n" << ReadText(folder.File("quorvex.log"));
  }
}

// The log a launcher's call opens writes at the level quorvex.ini `[common]` `loglevel` sets
// (1 errors, 2 warnings, 4 messages; none without the key), as the program's own log does.
TEST_F(TracecardModule, TheCallsLogKeepsTheLevelOfTheSettings) {
  std::string path = Fixture("a.sor");
  std::ofstream(folder.File("test.lng")) << "charset=1251\r\n\r\n[Texts]\r\n20101=Kabel:\r\n";
  struct {
    const char* settings;
    const char* language;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"[common]\r\nloglevel=1\r\n", "test", {}, {"R M", "R E"}},
      {"[common]\r\nloglevel=1\r\n", "nowhere", {"R E\t Error loading resource file: "}, {"R M"}},
      {"[common]\r\nloglevel=4\r\n", "test", {"R M\t string resources loaded from file: " + folder.File("test.lng")},
       {"R E"}},
      {"[common]\r\nloglevel=0\r\n", "nowhere", {}, {"R M", "R E"}},
      {"", "nowhere", {}, {"R M", "R E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.language);
    std::filesystem::remove(folder.File("quorvex.log"));
    std::ofstream(folder.File("quorvex.ini")) << c.settings;
    std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nLanguageFile=" << c.language << "\r\n";
    bool shown = false;
    Driver look(IsDialog, [&](QWidget* w) {
      shown = true;
      Child<QPushButton>(w, "btnCancel")->click();
    });
    host.Show(path.data(), nullptr, 1, 1);
    EXPECT_TRUE(shown);
    const std::string log = ReadText(folder.File("quorvex.log"));
    for (const std::string& entry : c.present) EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
    for (const std::string& entry : c.absent) EXPECT_EQ(log.find(entry), std::string::npos) << entry << "\n" << log;
    if (c.present.empty()) {
      EXPECT_EQ(log, "");  // not even the header of a run
    }
  }
}

// In trace mode only OK counts: a Paste that is then cancelled answers 0, so the program keeps
// its own fields.
TEST_F(TracecardModule, TraceModeAnswersByTheButtonThatClosedIt) {
  TTrc document;
  FillFixture(*document.Data);
  int value = 0;
  Driver paste(IsDialog, [](QWidget* w) {
    Child<QPushButton>(w, "btnPaste")->click();
    Child<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_EQ(host.Service(1, &value, &document), 0);
  EXPECT_TRUE(paste.Done());
}

// A language whose page captions cannot fit the bar gets them shortened, each tab still inside
// the bar and no scroll arrows.
TEST_F(TracecardModule, CaptionsTooLongForTheBarAreShortenedNotScrolled) {
  std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nLanguageFile=long\r\n";
  std::ofstream(folder.File("long.lng")) << "charset=1251\r\n\r\n[Texts]\r\n"
                                            "20100=General parameters of the trace and its cable\r\n"
                                            "20200=Parameters of the supplier of the instrument\r\n"
                                            "26001=Parameters of the measurement as it was taken\r\n"
                                            "20400=Parameters of the analysis and its thresholds\r\n";
  std::string path = Fixture("a.sor");
  std::string fit;
  std::vector<bool> whole;
  QStringList tabs;
  Driver look(IsDialog, [&](QWidget* w) {
    auto* pages = Child<QTabWidget>(w, "pgcTrcInfo");
    QApplication::processEvents();
    fit = TabsThatDoNotFit(pages);
    for (int i = 0; i < pages->count(); ++i) {
      tabs << pages->tabText(i);
      whole.push_back(TabShowsWholeCaption(pages->tabBar(), i));
    }
    Child<QPushButton>(w, "btnCancel")->click();
  });
  host.Show(path.data(), nullptr, 1, 1);
  ASSERT_TRUE(look.Done());
  ASSERT_EQ(tabs.size(), 4);
  EXPECT_EQ(tabs[0].toStdString(), "General parameters of the trace and its cable");
  EXPECT_EQ(fit, "");
  EXPECT_EQ(whole, std::vector<bool>(4, false));
}

// Under a language of another script the dialog shows that language's page captions and unit
// names exactly (decoded by the language's character set, not the trace's), its four tabs
// whole inside the bar, and the measurement page draws them.
class TracecardLanguage : public testing::TestWithParam<language_fixture::Language> {
protected:
  void SetUp() override { ASSERT_TRUE(host.Load(folder.Library())) << host.library.Error(); }
  ModuleFolder folder;
  TracecardHost host;
};

TEST_P(TracecardLanguage, CaptionsAndUnitsInTheLanguageAndEveryTabShown) {
  using language_fixture::U;
  const language_fixture::Language& l = GetParam();
  const std::string lng = std::string(l.file) + ".lng";
  std::filesystem::copy_file(std::filesystem::path(QV_TEST_DATA) / "lang" / lng, folder.File(lng));
  std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nDistanceUnit=km\r\nLanguageFile=" << l.file << "\r\n";
  WriteFixtureFile(folder.File("a.sor"));
  std::string path = folder.File("a.sor");

  QStringList tabs;
  std::map<std::string, std::string> units;
  std::string fit;
  std::map<std::string, int> ink;
  std::vector<bool> whole;
  TTempDir grabs;
  bool saved = false;
  Driver look(IsDialog, [&](QWidget* w) {
    auto* pages = Child<QTabWidget>(w, "pgcTrcInfo");
    QWidget* measurement = Child<QWidget>(w, "tbsMeasParams");
    pages->setCurrentWidget(measurement);
    QApplication::processEvents();
    for (int i = 0; i < pages->count(); ++i) {
      tabs << pages->tabText(i);
      whole.push_back(TabShowsWholeCaption(pages->tabBar(), i));
    }
    fit = TabsThatDoNotFit(pages);
    const QImage image = w->grab().toImage();
    for (const char* name : {"lblLmaxUnit", "lblL1Unit", "lblL2Unit", "lblLresUnit", "lblPulseUnit"}) {
      auto* label = Child<QLabel>(w, name);
      units[name] = label->text().toStdString();
      // The text's own width from the label's left edge: the ink of the unit name itself.
      const QRect box = RectIn(label, w);
      ink[name] = InkIn(image, QRect(box.topLeft(), QSize(label->fontMetrics().horizontalAdvance(label->text()), box.height())));
    }
    for (int i = 0; i < pages->count(); ++i) {
      QTabBar* bar = pages->tabBar();
      const QRect tab(bar->mapTo(w, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
      ink["tab " + std::to_string(i)] = InkIn(image, tab.adjusted(3, 3, -3, -3));
    }
    saved = image.save(QString::fromStdString(grabs.File(std::string("tracecard-measurement-") + l.file + ".png")));
    Child<QPushButton>(w, "btnCancel")->click();
  });
  host.Show(path.data(), nullptr, 1, 1);
  ASSERT_TRUE(look.Done());
  EXPECT_EQ(tabs.join(" | ").toStdString(),
            (QStringList{U(l.tracecardPages[0]), U(l.tracecardPages[1]), U(l.tracecardPages[2]), U(l.tracecardPages[3])})
                .join(" | ")
                .toStdString());
  EXPECT_EQ(units["lblLmaxUnit"], l.km);
  EXPECT_EQ(units["lblL1Unit"], l.km);
  EXPECT_EQ(units["lblL2Unit"], l.km);
  EXPECT_EQ(units["lblLresUnit"], l.m);
  EXPECT_EQ(units["lblPulseUnit"], l.ns);
  EXPECT_EQ(fit, "");
  // Both fixtures' captions fit the bar whole.
  EXPECT_EQ(whole, std::vector<bool>(4, true));
  for (const auto& [name, dark] : ink) EXPECT_GT(dark, 5) << name << " is drawn";
  EXPECT_TRUE(saved);
}

INSTANTIATE_TEST_SUITE_P(RussianAndChinese, TracecardLanguage, testing::ValuesIn(language_fixture::kLanguages),
                         [](const testing::TestParamInfo<language_fixture::Language>& info) {
                           return std::string(info.param.file);
                         });

// The fibre type list shows each entry whole in the language's font ("[G.655] Non-Zero Dispersion
// Shifted SMF", the longest English one, included), inside its page and beside the buttons, and the
// other fields of its column as wide as it: in English, under both fixture languages (their font and
// character set), and under a language whose own fibre type is longer still.
struct FibreTypeCase {
  const char* name;
  const char* fixture;  // a language file of tests/data/lang, or null
  const char* ownText;  // the text 20114 of a language file the test writes (code page 1251), or null
};
void PrintTo(const FibreTypeCase& c, std::ostream* out) { *out << c.name; }
class TracecardFibreTypes : public TracecardModule, public testing::WithParamInterface<FibreTypeCase> {};

TEST_P(TracecardFibreTypes, EveryEntryShowsWholeBesideTheButtons) {
  const FibreTypeCase& c = GetParam();
  if (c.fixture) {
    const std::string lng = std::string(c.fixture) + ".lng";
    std::filesystem::copy_file(std::filesystem::path(QV_TEST_DATA) / "lang" / lng, folder.File(lng));
    std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nLanguageFile=" << c.fixture << "\r\n";
  } else if (c.ownText) {
    std::ofstream(folder.File("own.lng")) << "charset=1251\r\n\r\n[Texts]\r\n20114=" << c.ownText << "\r\n";
    std::ofstream(folder.File("trc_user.ini")) << "[preferences]\r\nLanguageFile=own\r\n";
  }
  TSorData trace;
  FillFixture(trace);
  trace.GenParams->FT = 655;  // the longest entry is the one shown
  std::string path = folder.File("a.sor");
  ASSERT_EQ(trace.SaveToFile(path.c_str(), "wb"), 0);

  QStringList entries, cut;
  QString shown;
  bool overlapsButtons = true, insidePage = false;
  std::vector<std::string> narrower;
  TTempDir grabs;
  bool saved = false;
  Driver look(IsDialog, [&](QWidget* w) {
    auto* box = Child<QComboBox>(w, "cbxFT");
    QApplication::processEvents();
    // Where the style draws the shown entry: the edit field inside frame and arrow.
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i) {
      entries << box->itemText(i);
      if (field.width() < box->fontMetrics().horizontalAdvance(box->itemText(i)) + 2) cut << box->itemText(i);
    }
    shown = box->currentText();
    const QRect at = RectIn(box, w);
    overlapsButtons = at.intersects(RectIn(Child<QWidget>(w, "panButtons"), w));
    insidePage = RectIn(Child<QWidget>(w, "tbsGenParams"), w).contains(at);
    for (const char* name : {"EditCID", "EditCMT", "EditMFID", "EditOMSN"})
      if (Child<QWidget>(w, name)->width() != box->width()) narrower.push_back(name);
    saved = w->grab().toImage().save(QString::fromStdString(grabs.File(std::string("fibre-type-") + c.name + ".png")));
    Child<QPushButton>(w, "btnCancel")->click();
  });
  EXPECT_EQ(host.Show(path.data(), nullptr, 0, 1), 0);
  ASSERT_TRUE(look.Done());
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(shown, entries[3]);
  EXPECT_TRUE(cut.isEmpty()) << "cut: " << cut.join(" | ").toStdString();
  EXPECT_FALSE(overlapsButtons);
  EXPECT_TRUE(insidePage);
  EXPECT_TRUE(narrower.empty()) << narrower.front();
  EXPECT_TRUE(saved);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TracecardFibreTypes,
    testing::Values(FibreTypeCase{"english", nullptr, nullptr}, FibreTypeCase{"russian", "russian", nullptr},
                    FibreTypeCase{"chinese", "chinese", nullptr},
                    // "[G.655] Одномодовое волокно с ненулевой смещённой дисперсией" in code page 1251
                    FibreTypeCase{"long", nullptr,
                                  "[G.655] \xCE\xE4\xED\xEE\xEC\xEE\xE4\xEE\xE2\xEE\xE5 \xE2\xEE\xEB\xEE\xEA\xED\xEE "
                                  "\xF1 \xED\xE5\xED\xF3\xEB\xE5\xE2\xEE\xE9 \xF1\xEC\xE5\xF9\xB8\xED\xED\xEE\xE9 "
                                  "\xE4\xE8\xF1\xEF\xE5\xF0\xF1\xE8\xE5\xE9"}),
    [](const testing::TestParamInfo<FibreTypeCase>& info) { return std::string(info.param.name); });

}  // namespace
