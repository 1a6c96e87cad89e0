// What the main window does around its trace windows: placement of the main and events
// windows at close and start, the USB pipe ids of quorvex.ini, linked trace files opened with
// a trace, the close question's "No to all" across windows, the overview strip, and a marker
// moved with real key events on the real main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "app/main/TOverviewBox.h"
#include "app/main/sd_Main.h"
#include "core/config/TIni.h"
#include "platform/UsbBackend.h"
#include "ui/TPrompter.h"
#include "view/TMarker.h"
#include "view/TTrcBox.h"
#include "trace/TTrc.h"
#include "trace/TrcCalc.h"
#include "view/child/ChildTexts.h"
#include "view/child/sd_Child.h"
#include "view/dialogs/sd_ClsC.h"

namespace {

namespace fs = std::filesystem;

class FrameTest : public testing::Test {
protected:
  void SetUp() override {
    for (const fs::path& file : sor_corpus::Files()) {
      TSorData data;
      if (sor_corpus::Load(file, data) && PointsHeld(&data) > 100) corpus.push_back(file);
    }
  }
  void MakeFolder(const std::string& preferences, const std::string& settings = "") {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n" << settings;
    // No instrument answers in these folders: the start-up connection stays off unless asked.
    const std::string noConnect = preferences.find("CheckDevice") == std::string::npos ? "CheckDevice=0\n" : "";
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\n" << noConnect << preferences;
    if (!fs::exists(dir.Path() / "automat.so"))
      fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
  }
  std::string ReadKey(const char* section, const char* key) {
    TIni ini(dir.File("trc_user.ini").c_str());
    ini.Load();
    return ini.ReadString(section, key, "<none>").c_str();
  }
  std::unique_ptr<TfrmMain> Start(const std::vector<std::string>& tokens) {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->SetCommandLine(tokens);
    window->resize(1000, 700);
    window->show();
    window->FormActivate();
    QApplication::processEvents();
    return window;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  std::vector<fs::path> corpus;
};

// The events window: the main window's events table, found by its name, placed like the main window.
QWidget* EventsWindowOf(TfrmMain& window) { return window.findChild<QWidget*>("frmEventsTable"); }

TEST_F(FrameTest, ClosingStoresTheEventsWindowPlacementWithTheMainWindowsOnlyWhenAsked) {
  struct Case {
    int keep;
    const char* wps;
    const char* eps;
  } cases[] = {{0, "0, 1, 2, 3, 4", "0, 5, 6, 7, 8"}, {1, "0, 40, 50, 700, 600", "0, 30, 35, 320, 240"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    MakeFolder("KeepPosSize=" + std::to_string(c.keep) + "\nWPS=0, 1, 2, 3, 4\nEPS=0, 5, 6, 7, 8\n");
    {
      TfrmMain window(dir.Path().string());
      window.setGeometry(40, 50, 700, 600);
      EventsWindowOf(window)->setGeometry(30, 35, 320, 240);
      ASSERT_TRUE(window.FormCloseQuery());
      window.FormClose();
    }
    EXPECT_EQ(ReadKey("preferences", "WPS"), c.wps);
    EXPECT_EQ(ReadKey("preferences", "EPS"), c.eps);
  }
}

TEST_F(FrameTest, TheFirstActivationPlacesTheEventsWindowFromItsStoredPlacement) {
  MakeFolder("KeepPosSize=1\nWPS=0, 10, 20, 800, 600\nEPS=0, 60, 70, 300, 200\n");
  TfrmMain window(dir.Path().string());
  QWidget* events = EventsWindowOf(window);
  window.FormActivate();
  EXPECT_EQ(events->geometry(), QRect(60, 70, 300, 200));
  EXPECT_EQ(window.geometry(), QRect(10, 20, 800, 600));
  EXPECT_EQ(window.FPreferences.EPS[1], 60);
  EXPECT_EQ(window.FPreferences.EPS[4], 200);
}

TEST_F(FrameTest, TheUsbPipeIdsOfQuorvexIniHoldForTheRun) {
  struct Case {
    const char* settings;
    uint16_t vendor, product;
  } cases[] = {{"[usb]\nPipeVendorId=0x10C4\nPipeProductId=ea61\n", 0x10C4, 0xEA61},
               {"", 0, 0},
               {"[usb]\nPipeVendorId=nonsense\nPipeProductId=\n", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    SetDefaultUsbPipeIds(TUsbPipeIds{1, 1});
    MakeFolder("", c.settings);
    TfrmMain window(dir.Path().string());
    EXPECT_EQ(DefaultUsbPipeIds().VendorId, c.vendor);
    EXPECT_EQ(DefaultUsbPipeIds().ProductId, c.product);
  }
  SetDefaultUsbPipeIds(TUsbPipeIds{});
}

// A linked set: main.sor names a file of its folder under another folder, a name too short
// to be a trace, a missing file and a broken one.
class LinkedFilesTest : public FrameTest {
protected:
  void MakeSet() {
    MakeFolder("MaximizeNew=0\n");
    fs::create_directories(dir.Path() / "set");
    TSorData other;
    ASSERT_TRUE(sor_corpus::Load(corpus[1], other));
    ASSERT_EQ(other.SaveToFile(dir.File("set/main_1550.sor").c_str(), "wb"), 0);
    std::ofstream(dir.File("set/broken_1625.sor")) << "not a trace";
    TSorData main;
    ASSERT_TRUE(sor_corpus::Load(corpus[0], main));
    const std::vector<std::string> names = {"/elsewhere/main_1550.sor", "a.so", dir.File("set/missing.sor"),
                                            "C:\\old\\broken_1625.sor"};
    TSorBlockXKMParameters& x = *main.XKMParams;
    x.SetWavelengthNameCount(static_cast<uint16_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      x.names[i] = names[i].c_str();
      x.wnames[i] = x.names[i].ToWString();
    }
    ASSERT_EQ(main.SaveToFile(dir.File("set/main.sor").c_str(), "wb"), 0);
  }
};

TEST_F(LinkedFilesTest, FoundBesideTheTraceWhateverFolderTheyWereStoredUnder) {
  if (corpus.size() < 2) GTEST_SKIP() << "no SOR corpus";
  MakeSet();
  TTrc trc(dir.File("set/main.sor").c_str());
  TSorFile in(trc.FileName.c_str(), "rb");
  trc.Data->Read(in);
  ASSERT_EQ(trc.Data->XKMParams->names.size(), 4u);
  const QStringList found = TfrmMain::LinkedFiles(trc, QString::fromStdString(dir.File("set/main.sor")));
  EXPECT_EQ(found, QStringList({QString::fromStdString(dir.File("set/main_1550.sor")),
                                QString::fromStdString(dir.File("set/broken_1625.sor"))}));
}

TEST_F(LinkedFilesTest, OneQuestionThenEveryReadableLinkedTraceJoinsTheWindow) {
  if (corpus.size() < 2) GTEST_SKIP() << "no SOR corpus";
  MakeSet();
  struct Case {
    TPromptAnswer answer;
    int traces;
  } cases[] = {{TPromptAnswer::No, 1}, {TPromptAnswer::Yes, 2}};
  for (const Case& c : cases) {
    prompter.requests.clear();
    prompter.answers = {c.answer};
    auto window = Start({dir.File("set/main.sor")});
    ASSERT_EQ(window->TraceWindowCount(), 1);
    // Asked once; the broken linked file is left out without a box.
    ASSERT_EQ(prompter.requests.size(), 1u);
    EXPECT_EQ(prompter.requests[0].text, "Open with linked files");
    EXPECT_EQ(prompter.requests[0].caption, QString::fromStdString(dir.File("set/main.sor")));
    EXPECT_EQ(prompter.requests[0].buttons, TPromptButtons::YesNo);
    TfrmChild* child = window->TraceWindows()[0];
    ASSERT_EQ(child->Traces->GetCount(), c.traces);
    if (c.traces == 2) {
      EXPECT_EQ(std::string(child->Traces->GetTrace(1)->FileName.c_str()), dir.File("set/main_1550.sor"));
    }
  }
}

TEST_F(FrameTest, NoToAllAtProgramExitAsksNothingForTheOtherWindowsAndClosesThemAll) {
  if (corpus.size() < 2) GTEST_SKIP() << "no SOR corpus";
  MakeFolder("RemindSave=1\nConfirmExit=0\nMaximizeNew=0\n");
  auto window = Start({corpus[0].string(), corpus[1].string(), corpus[0].string()});
  ASSERT_EQ(window->TraceWindowCount(), 3);
  for (TfrmChild* child : window->TraceWindows()) child->Modified = true;
  prompter.requests.clear();
  prompter.answers = {TPromptAnswer::NoToAll};
  EXPECT_TRUE(window->close());
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].buttons, TPromptButtons::YesNoToAllCancel);
  EXPECT_TRUE(prompter.requests[0].text.endsWith("\nData not saved. Save?"));
  EXPECT_EQ(window->TraceWindowCount(), 0);
}

TEST_F(FrameTest, NoToAllForOneWindowClosedAloneIsForgottenWhenItCloses) {
  if (corpus.size() < 2) GTEST_SKIP() << "no SOR corpus";
  MakeFolder("RemindSave=1\nConfirmExit=0\nMaximizeNew=0\n");
  auto window = Start({corpus[0].string(), corpus[1].string()});
  ASSERT_EQ(window->TraceWindowCount(), 2);
  for (TfrmChild* child : window->TraceWindows()) child->Modified = true;
  prompter.requests.clear();
  prompter.answers = {TPromptAnswer::NoToAll, TPromptAnswer::Cancel};
  window->mdiArea->subWindowList()[0]->close();
  QApplication::processEvents();
  EXPECT_EQ(window->TraceWindowCount(), 1);
  EXPECT_FALSE(window->NoToAll());
  // The next window asks again; a cancel keeps it and the program.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(window->TraceWindowCount(), 1);
}

// A trace named on the command line relative to the start folder is saved where it was
// opened, though the preferences' working folder replaces the start folder at the start.
TEST_F(FrameTest, ARelativeStartNameIsSavedWhereItWasOpened) {
  const fs::path start = dir.Path() / "start";
  const fs::path work = dir.Path() / "work";
  fs::create_directories(start);
  fs::create_directories(work);
  fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", start / "name.sor");
  MakeFolder("RemindSave=0\nConfirmExit=0\nMaximizeNew=0\nKeepWorkDir=1\nWorkDir=" + work.string() + "\n");
  const QString before = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(start.string()));
  auto window = Start({"name.sor"});
  const QString current = QDir::currentPath();
  QDir::setCurrent(before);
  EXPECT_EQ(current.toStdString(), work.string());
  ASSERT_EQ(window->TraceWindowCount(), 1);
  TfrmChild* child = window->TraceWindows()[0];
  TTrc* trc = child->Traces->GetTrace(0);
  EXPECT_EQ(std::string(trc->FileName.c_str()), (start / "name.sor").string());
  QDir::setCurrent(current);  // the save runs in the working folder, as in the program
  trc->Data->GenParams->CMT = "saved here";
  child->Modified = true;
  child->Save(false);
  QDir::setCurrent(before);
  EXPECT_FALSE(child->Modified);
  EXPECT_FALSE(fs::exists(work / "name.sor"));
  TSorData saved;
  ASSERT_TRUE(sor_corpus::Load(start / "name.sor", saved));
  EXPECT_EQ(std::string(saved.GenParams->CMT.c_str()), "saved here");
}

// Without a test's or an unattended run's prompter, closing a changed trace window asks with
// the program's own close question, titled with the window's caption; its No button closes
// the window unsaved.
TEST_F(FrameTest, TheCloseQuestionIsTheProgramsOwnWindow) {
  MakeFolder("RemindSave=1\nConfirmExit=0\nMaximizeNew=0\n");
  auto window = Start({});
  TfrmChild* child = window->NewTraceWindow("/data/traces/question.sor");
  ASSERT_NE(child, nullptr);
  child->parentWidget()->show();
  child->Modified = true;
  const QString caption = child->windowTitle();
  QString title, question;
  QStringList buttons;
  bool own = false;
  TPrompter::Install(nullptr);  // the boxes a user meets
  QTimer answer;
  int tries = 0;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    auto* confirm = qobject_cast<TfrmCloseConfirm*>(modal);
    if (!confirm || ++tries > 5) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();  // another box, or stuck: Cancel
      return;
    }
    own = true;
    title = confirm->windowTitle();
    question = confirm->lblText->text();
    buttons.clear();
    for (QPushButton* b : {confirm->btnYes, confirm->btnNo, confirm->btnNoToAll, confirm->btnCancel})
      buttons << b->text();
    QTest::keyClick(confirm->btnNo, Qt::Key_Space);  // the No button pressed with the space bar
  });
  answer.start(10);
  child->parentWidget()->close();
  QApplication::processEvents();
  answer.stop();
  TPrompter::Install(&prompter);
  EXPECT_LE(tries, 1);  // answered at the first press
  EXPECT_TRUE(own);
  EXPECT_EQ(title, caption);
  EXPECT_TRUE(question.endsWith("\nData not saved. Save?")) << question.toStdString();
  EXPECT_EQ(buttons, QStringList({"&Yes", "&No", "No to &All", "&Cancel"}));
  EXPECT_EQ(window->TraceWindowCount(), 0);  // No: closed without saving
}

// The pixels of an image in a colour 0x00BBGGRR.
int CountColour(const QImage& image, int32_t bgr) {
  const QRgb colour = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFF;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == colour;
  return n;
}

TEST_F(FrameTest, TheOverviewStripShowsTheActiveTraceAndIsClearedWithTheLastWindow) {
  if (corpus.empty()) GTEST_SKIP() << "no SOR corpus";
  MakeFolder("MaximizeNew=1\n");
  auto window = Start({corpus[0].string()});
  TfrmChild* child = window->ActiveTraceWindow();
  ASSERT_NE(child, nullptr);
  const int32_t colour = child->Traces->GetActive()->Color;
  const QImage& strip = window->OverviewBox->Image();
  ASSERT_FALSE(strip.isNull());
  EXPECT_GT(CountColour(strip, colour), strip.width() / 2);
  // Drawn again at another size.
  window->OverviewBox->resize(window->OverviewBox->width(), window->OverviewBox->height() + 30);
  EXPECT_EQ(window->OverviewBox->Image().height(), window->OverviewBox->height());
  EXPECT_GT(CountColour(window->OverviewBox->Image(), colour), strip.width() / 2);
  // A press on the strip centres the plot there.
  child->TrcBox->Zoom(3, 0);  // in (large step): a part of the trace in view
  child->TrcBox->Zoom(3, 0);
  child->TrcBox->SetViewCenter(0.2, 0.5);
  const int32_t before = child->TrcBox->GetXBorderMin();
  QTest::mouseClick(window->OverviewBox, Qt::LeftButton, {}, QPoint(window->OverviewBox->width() * 3 / 4, 10));
  EXPECT_GT(child->TrcBox->GetXBorderMin(), before);
  window->mdiArea->subWindowList()[0]->close();
  QApplication::processEvents();
  EXPECT_EQ(CountColour(window->OverviewBox->Image(), colour), 0);
}

// The real main window with a corpus trace: the marker keys reach the active plot through the
// application's key hook, and the readouts of the side panel follow.
TEST_F(FrameTest, AMarkerMovedWithTheKeysUpdatesTheReadouts) {
  if (corpus.empty()) GTEST_SKIP() << "no SOR corpus";
  MakeFolder("MaximizeNew=1\n");
  auto window = Start({corpus[0].string()});
  TfrmChild* child = window->ActiveTraceWindow();
  ASSERT_NE(child, nullptr);
  QWidget* plot = child->TrcBox->MarkersBox;
  const int32_t p1 = child->TrcBox->MarkersBox->GetMarker(1)->GetPosition();
  const int32_t p3 = child->TrcBox->MarkersBox->GetMarker(3)->GetPosition();
  const QString dl = window->lblDLValue->text();
  // Keys arrive at the top-level window, as the window system delivers them.
  QWindow* screenWindow = window->windowHandle();
  ASSERT_NE(screenWindow, nullptr);
  for (int i = 0; i < 5; ++i) QTest::keyClick(screenWindow, Qt::Key_Right);  // marker 3 to the right
  QTest::keyClick(screenWindow, Qt::Key_Left);  // marker 1 to the left (held at the start)
  QApplication::processEvents();
  const int32_t n3 = child->TrcBox->MarkersBox->GetMarker(3)->GetPosition();
  EXPECT_GT(n3, p3);
  EXPECT_LE(child->TrcBox->MarkersBox->GetMarker(1)->GetPosition(), p1);
  EXPECT_EQ(window->lblL2Value->text(), DistanceText(n3 * 0.0001));
  EXPECT_EQ(window->lblL1Value->text(), DistanceText(child->TrcBox->MarkersBox->GetMarker(1)->GetPosition() * 0.0001));
  EXPECT_NE(window->lblDLValue->text(), dl);
  EXPECT_FALSE(window->lblDBValue->text().isEmpty());

  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.File("main_window_markers.png"))));
  // The trace is drawn inside the plot, and the strip shows it too.
  const int32_t colour = child->Traces->GetActive()->Color;
  const QRect plotRect(plot->mapTo(window.get(), QPoint(0, 0)), plot->size());
  EXPECT_GT(CountColour(shot.copy(plotRect), colour), 100);
  const QRect stripRect(window->OverviewBox->mapTo(window.get(), QPoint(0, 0)), window->OverviewBox->size());
  EXPECT_GT(CountColour(shot.copy(stripRect), colour), 20);
}

}  // namespace
