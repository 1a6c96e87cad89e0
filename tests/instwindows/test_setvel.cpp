// The multi-wavelength set-up window: a scripted run through its handlers on three
// wavelengths (longest ranges 60, 60 and 5 km), estimates from the scripted module, OK's
// checks and files (golden), Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "SetupFixture.h"
#include "core/config/TIni.h"
#include "instrument/TArrayParameters.h"
#include "instrument/windows/sd_SetV1.h"

namespace {

constexpr const char* kUnit = "SM/1.31/1.55/1.625";

class SetupVel : public instwin_test::SetupFolder {
public:
  void SetUp() override { Make(500, kUnit, {60, 60, 5}); }
  std::unique_ptr<TfrmMeasSetupVel> Open() {
    auto w = std::make_unique<TfrmMeasSetupVel>(nullptr, otdr.get());
    w->show();
    return w;
  }
  std::string Key(const std::string& file, const char* section, const char* key) const {
    TIni ini(Path(file).c_str());
    ini.Load();
    return ini.ReadString(section, key, "<none>").c_str();
  }
  // Whether the common frame is drawn: the grab's pixel on panCommon's left edge.
  static QRgb FramePixel(TfrmMeasSetupVel& w) {
    QApplication::processEvents();
    QPoint at = w.panCommon->mapTo(&w, QPoint(0, w.panCommon->height() / 2));
    return w.grab().toImage().pixel(at) & 0xFFFFFF;
  }
  static QRgb Background(TfrmMeasSetupVel& w) {
    QPoint at = w.panCommon->mapTo(&w, QPoint(6, 2));
    return w.grab().toImage().pixel(at) & 0xFFFFFF;
  }
  static void Check(QCheckBox* box, bool on) { box->setChecked(on); }
  static const char* kDevice;
};

const char* SetupVel::kDevice =
    "[MAIN]\nOMID=SM/1.31/1.55/1.625\nLaserName=SM1.55\nLaserCount=3\nLaserName1=SM1.31\nLaserName2=SM1.55\n"
    "LaserName3=SM1.625\n"
    "[SM1.31]\nWLFlag=1\nIniLm=3\nLbeg=1\nLend=50\nIniCM=2\nIndex=1.4700\nBC=-80\n"
    "[SM1.55]\nWLFlag=0\nIniLm=0\nIndex=1.4690\nBC=-81\n"
    "[SM1.625]\nWLFlag=0\nIniLm=1\nIndex=1.4710\nBC=-82\n";

TEST_F(SetupVel, OpensOnTheFirstEnabledWavelength) {
  Write("device.ini", kDevice);  // the start wavelength SM1.55 is not enabled
  auto w = Open();
  EXPECT_EQ(w->Current(), 0);
  EXPECT_EQ(w->pgcWL->currentIndex(), 0);
  EXPECT_EQ(w->EnabledCount, 1);
  EXPECT_EQ(w->pgcWL->count(), 3);
  EXPECT_EQ(w->pgcWL->tabText(2), "SM1.625");
  EXPECT_TRUE(w->WavelengthBoxes[0]->isChecked());
  EXPECT_FALSE(w->WavelengthBoxes[1]->isChecked());
  // The boxes end at the strip's right edge, each wide enough for its module name.
  const int width = w->WavelengthBoxes[2]->width();
  EXPECT_GE(width, 70);
  EXPECT_EQ(w->WavelengthBoxes[2]->geometry(), QRect(w->panCBX->width() - width - 8, 5, width, 17));
  for (QCheckBox* box : w->WavelengthBoxes) {
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString() << " is cut";
    EXPECT_EQ(box->width(), width);
  }
  EXPECT_EQ(w->WavelengthBoxes[1]->x() + width + 8, w->WavelengthBoxes[2]->x()) << "8 apart";
  EXPECT_EQ(w->panEach->parentWidget(), w->Pages[0]);
  EXPECT_EQ(w->cbxLmax->count(), 4);
  EXPECT_EQ(w->Table(0).CurLmax, 3);
  EXPECT_TRUE(w->rbAuto->isEnabled());
  EXPECT_TRUE(w->lblCommonParam->isHidden());
}

TEST_F(SetupVel, RangeListEndsAtTheModulesLmax) {
  Write("device.ini", "[MAIN]\nOMID=SM/1.31/1.55/1.625\nLaserName=SM1.625\n[SM1.625]\nIniLm=3\n");
  auto w = Open();
  ASSERT_EQ(w->Current(), 2);
  EXPECT_EQ(w->cbxLmax->count(), 2) << "1 and 5 km within 5 km";
  EXPECT_EQ(w->cbxLmax->currentIndex(), -1) << "a stored longer range is kept but not selected";
  EXPECT_EQ(w->Table(2).CurLmax, 3);
}

TEST_F(SetupVel, EnableAndDisableWavelengths) {
  Write("device.ini", kDevice);
  auto w = Open();
  QRgb background = Background(*w);
  EXPECT_EQ(FramePixel(*w), background) << "one wavelength: no frame";
  // A second wavelength takes the common parameters of the first, its range cut to 5 km.
  Check(w->WavelengthBoxes[2], true);
  EXPECT_EQ(w->EnabledCount, 2);
  TArrayParameters& t2 = w->Table(2);
  EXPECT_EQ(t2.CurLmax, 1);
  EXPECT_DOUBLE_EQ(t2.L1, 1);
  EXPECT_DOUBLE_EQ(t2.L2, 5) << "the section end stays inside the cut range";
  EXPECT_EQ(t2.CurCikl, w->Table(0).CurCikl);
  EXPECT_EQ(t2.ScaleAVR, w->Table(0).ScaleAVR);
  EXPECT_NEAR(t2.GetGroupIndex(), 1.471, 1e-9) << "the group index stays its own";
  EXPECT_TRUE(w->lblCommonParam->isVisible());
  EXPECT_NE(FramePixel(*w), background) << "two enabled: the common frame";
  EXPECT_TRUE(w->grab().save(QString::fromStdString(Path("setvel_two.png")), "PNG"));
  // A range change on the shown wavelength reaches the other enabled one.
  w->cbxLmax->setCurrentIndex(2);
  w->LenChange(0);
  EXPECT_EQ(w->Table(0).CurLmax, 2);
  EXPECT_EQ(t2.CurLmax, 1) << "20 km cut to 5 km";
  EXPECT_DOUBLE_EQ(t2.L2, 5) << "the section end stays inside the cut range";
  EXPECT_EQ(w->Table(1).CurLmax, 0) << "a disabled wavelength keeps its own";
  // Disabling down to one switches to it and removes the frame.
  Check(w->WavelengthBoxes[0], false);
  EXPECT_EQ(w->EnabledCount, 1);
  EXPECT_EQ(w->Current(), 2);
  EXPECT_EQ(w->pgcWL->currentIndex(), 2);
  EXPECT_EQ(w->panEach->parentWidget(), w->Pages[2]);
  EXPECT_FALSE(w->lblCommonParam->isVisible());
  EXPECT_EQ(FramePixel(*w), background);
  EXPECT_TRUE(w->grab().save(QString::fromStdString(Path("setvel_one.png")), "PNG"));
}

TEST_F(SetupVel, ApplyToAllReachesDisabledKeepsGiAndBc) {
  Write("device.ini", kDevice);
  auto w = Open();
  w->cbxPulse->setCurrentIndex(0);
  w->cbxPulseChange();
  w->cbxRefreshTime->setCurrentIndex(0);
  w->RefreshTimeChange();
  w->btnAppyAll->click();
  for (int j : {1, 2}) {
    EXPECT_EQ(w->Table(j).CurPulse, 0) << j;
    EXPECT_EQ(w->Table(j).CurFTime, 0) << j;
    EXPECT_EQ(w->Table(j).WLFlag, 0) << j;
  }
  EXPECT_EQ(w->Table(1).CurLmax, 3);
  EXPECT_EQ(w->Table(2).CurLmax, 1) << "cut to 5 km";
  EXPECT_NEAR(w->Table(1).GetGroupIndex(), 1.469, 1e-9);
  EXPECT_NEAR(w->Table(2).GetBC(), -82, 1e-9);
}

TEST_F(SetupVel, AutoShowsAutoAndWritesFlAuto) {
  Write("device.ini", kDevice);
  auto w = Open();
  w->rbAuto->setChecked(true);
  for (QComboBox* c : {w->cbxLmax, w->cbxLres, w->cbxPulse, w->cbxTime, w->cbxNum, w->cbxL1, w->cbxL2}) {
    EXPECT_EQ(c->currentText(), "AUTO");
    EXPECT_FALSE(c->isEnabled());
  }
  for (QWidget* c : {static_cast<QWidget*>(w->cbxUseTimer), static_cast<QWidget*>(w->cbxHiRes)}) EXPECT_FALSE(c->isEnabled());
  EXPECT_TRUE(w->grab().save(QString::fromStdString(Path("setvel_auto.png")), "PNG"));
  w->Ok();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  for (const char* s : {"SM1.31", "SM1.55", "SM1.625"}) EXPECT_EQ(Key("device.ini", s, "flAuto"), "1") << s;
  EXPECT_EQ(Key("device.ini", "SM1.31", "IniLm"), "3") << "the stored choices are written";
}

TEST_F(SetupVel, ManualAgainRebuildsThePage) {
  Write("device.ini", kDevice);
  auto w = Open();
  w->rbAuto->setChecked(true);
  w->rbManual->setChecked(true);
  EXPECT_FALSE(w->cbxLmax->isEditable());
  EXPECT_TRUE(w->cbxLmax->isEnabled());
  EXPECT_NE(w->cbxL1->currentText(), "AUTO");
  EXPECT_EQ(w->Table(1).flAuto, 0);
}

TEST_F(SetupVel, OkRefusedWithoutWavelengthAndWithShortSection) {
  Write("device.ini", "[MAIN]\nOMID=SM/1.31/1.55/1.625\nLaserName=SM1.31\n");
  auto w = Open();
  EXPECT_EQ(w->EnabledCount, 0);
  w->Ok();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "There is no selected wavelength.");
  EXPECT_EQ(prompter.requests[0].caption, "!");
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::None);  // a plain notice
  EXPECT_TRUE(w->isVisible()) << "the window stays open";
  EXPECT_FALSE(Exists("meas.ini"));
  // A short section on a disabled wavelength refuses OK too.
  Check(w->WavelengthBoxes[0], true);
  w->Table(1).L1 = 2;
  w->Table(1).L2 = 2.05;
  w->Ok();
  ASSERT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(prompter.requests[1].text, "Too small distance between L1 and L2.");
  EXPECT_EQ(prompter.requests[1].caption, "!");
  EXPECT_EQ(prompter.requests[1].icon, TPromptIcon::None);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->EnabledCount, 1);
  EXPECT_FALSE(Exists("meas.ini"));
  EXPECT_NE(Read("ThresH.ini").find("[SM1.31temp]"), std::string::npos) << "only the working thresholds";
  EXPECT_EQ(Read("ThresH.ini").find("[SM1.31]"), std::string::npos);
}

TEST_F(SetupVel, OkWritesGoldenFiles) {
  Write("device.ini", kDevice);
  Write("ThresH.ini", "[SM1.31]\nTHLoss=0.31\n[SM1.55]\nTHLoss=0.55\n[SM1.625]\nTHLoss=0.62\n[SM1.625temp]\nTHLoss=0.9\n");
  auto w = Open();
  EXPECT_DOUBLE_EQ(w->EditLT->value(), 0.31) << "no working section yet: the stored one";
  Check(w->WavelengthBoxes[2], true);
  w->EditLT->setValue(0.4);
  w->pgcWL->setCurrentIndex(1);  // as a click on the tab: the thresholds are parked
  EXPECT_EQ(w->Current(), 1);
  EXPECT_DOUBLE_EQ(w->EditLT->value(), 0.55);
  w->EditET->setValue(7.5);
  w->Ok();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_EQ(w->Order, (std::vector<int>{0, 2}));
  EXPECT_EQ(otdr->OwnUnit->CurModule, 0);
  instwin_test::ExpectGolden("vel_device.ini", Read("device.ini"));
  instwin_test::ExpectGolden("vel_meas.ini", Read("meas.ini"));
  instwin_test::ExpectGolden("vel_thresh.ini", Read("ThresH.ini"));
}

// A device parameter file the user may not read is not replaced: OK says so with one box 3103
// and closes, as after any refused save. Run as a user who is not root.
TEST_F(SetupVel, AnUnreadableDeviceFileIsSaid) {
  UnreadableDeviceFile(kDevice);
  EXPECT_EQ(other_user::Run([&] {
              auto w = Open();  // nothing read: every wavelength is off
              Check(w->WavelengthBoxes[0], true);
              w->btnOk->click();
              return Said(*w);
            }),
            11);
  ASSERT_EQ(::chmod(Path("device.ini").c_str(), 0644), 0);
  EXPECT_EQ(Read("device.ini"), kDevice);
}

TEST_F(SetupVel, CancelRestoresEveryWorkingSection) {
  Write("device.ini", kDevice);
  Write("ThresH.ini", "[SM1.31]\nTHLoss=0.31\n[SM1.55]\nTHLoss=0.55\n[SM1.55temp]\nTHLoss=3\n[SM1.625]\nTHLoss=0.62\n");
  auto w = Open();
  w->EditLT->setValue(1.25);
  w->pgcWL->setCurrentIndex(2);
  EXPECT_NE(Read("ThresH.ini").find("[SM1.31temp]\r\nTHLoss=1.25"), std::string::npos);
  w->btnCancel->click();
  EXPECT_EQ(w->result(), QDialog::Rejected);
  for (const char* s : {"SM1.31", "SM1.55", "SM1.625"})
    EXPECT_EQ(Key("ThresH.ini", (std::string(s) + "temp").c_str(), "THLoss"), Key("ThresH.ini", s, "THLoss")) << s;
  EXPECT_FALSE(Exists("meas.ini"));
  EXPECT_EQ(Read("device.ini"), kDevice);
  EXPECT_EQ(otdr->OwnUnit->CurModule, 0);
}

// Esc is the Cancel button: the working thresholds get their stored values back, so the
// next opening does not show edits that were never confirmed.
TEST_F(SetupVel, EscapeCancelsLikeTheButton) {
  Write("device.ini", kDevice);
  Write("ThresH.ini", "[SM1.31]\nTHLoss=0.31\n[SM1.55]\nTHLoss=0.55\n[SM1.625]\nTHLoss=0.62\n");
  auto w = Open();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->EditLT->setFocus();
  w->EditLT->setValue(1.25);
  w->pgcWL->setCurrentIndex(2);  // parks 1.25 in [SM1.31temp]
  ASSERT_EQ(Key("ThresH.ini", "SM1.31temp", "THLoss"), "1.25");
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClick(focused, Qt::Key_Escape);
  EXPECT_EQ(w->result(), QDialog::Rejected);
  EXPECT_FALSE(w->isVisible());
  for (const char* s : {"SM1.31", "SM1.55", "SM1.625"})
    EXPECT_EQ(Key("ThresH.ini", (std::string(s) + "temp").c_str(), "THLoss"), Key("ThresH.ini", s, "THLoss")) << s;
  auto again = Open();
  EXPECT_DOUBLE_EQ(again->EditLT->value(), 0.31) << "the next opening shows the stored thresholds";
}

// F1 asks for the window's help topic, 380.
TEST_F(SetupVel, F1OpensItsHelpTopic) {
  Write("device.ini", kDevice);
  auto w = Open();
  std::vector<int> topics;
  w->OpenHelp = [&topics](int topic) { topics.push_back(topic); };
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->cbxPulse->setFocus();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClick(focused, Qt::Key_F1);
  EXPECT_EQ(topics, std::vector<int>{380});
  EXPECT_TRUE(w->isVisible());
}

// A unit without optical modules: OK says that no wavelength is chosen and keeps the window.
TEST_F(SetupVel, OkWithoutModulesSaysNoWavelength) {
  Make(500, "SM", {});
  Write("device.ini", kDevice);
  auto w = Open();
  ASSERT_EQ(w->WavelengthCount(), 0);
  w->btnOk->click();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "There is no selected wavelength.");
  EXPECT_EQ(prompter.requests[0].caption, "!");
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(Exists("meas.ini"));
}

// ---- estimates ----

class Estimates : public SetupVel {
public:
  std::unique_ptr<TfrmMeasSetupVel> OpenAt(const char* section) {
    Write("device.ini", std::string("[MAIN]\nOMID=SM/1.31/1.55/1.625\nLaserName=SM1.31\n[SM1.31]\nWLFlag=1\n") + section);
    return Open();
  }
};

TEST_F(Estimates, ByCountFromServiceEightOrOwn) {
  Script(1, 61500, 0, 0);
  auto w = OpenAt("IniLm=1\nIniAVR=1\n");
  EXPECT_STREQ(w->Table(0).TimeA, "01:01");
  EXPECT_EQ(w->cbxNum->count(), 4);
  EXPECT_TRUE(w->cbxNum->isEnabled());
  EXPECT_FALSE(w->cbxTime->isEnabled());
  // The disabled time list shows the estimate.
  ASSERT_EQ(w->cbxTime->count(), 1);
  EXPECT_EQ(w->cbxTime->currentText(), "01:01");
  // Own estimate: 1.1 x 50000 ns x 1 series x 1000 sweeps x 2 blocks = 110 ms.
  Script(0, 0, 0, 0);
  w->cbxNum->setCurrentIndex(1);
  w->AverChange(1);
  EXPECT_STREQ(w->Table(0).TimeA, "00:00") << "below one second";
  EXPECT_EQ(w->cbxTime->currentText(), "00:00");
  EXPECT_EQ(w->Table(0).AvrCount, 2);
}

TEST_F(Estimates, ByTimeFromServiceFifteenOrOwn) {
  // 60 km, cycle 2 (2 series): block 1.2 s, D 1.32 s, limit 8 x 1.32 + 8 = 18.56 s.
  struct Case { long svc15, count; int time; int n; } cases[] = {
      {1, 3, 0, 3},     // the module's answer
      {1, 0, 0, 1},     // at least 1
      {1, 999, 0, 8},   // at most the largest count
      {0, 0, 0, 4},     // own: 5 / 1.32 + 0.5
      {0, 0, 1, 8},     // own: 15 / 1.32 + 0.5 = 11, held to 8
  };
  for (const Case& c : cases) {
    Script(0, 0, c.svc15, c.count);
    auto w = OpenAt("IniLm=3\nIniCM=2\nIniFlag=1\n");
    ASSERT_TRUE(w->cbxUseTimer->isChecked());
    std::vector<std::string> times;
    for (int i = 0; i < w->cbxTime->count(); ++i) times.push_back(w->cbxTime->itemText(i).toStdString());
    EXPECT_EQ(times, (std::vector<std::string>{"00:05", "00:15"})) << "times up to the limit";
    w->cbxTime->setCurrentIndex(c.time);
    w->AverChange(2);
    EXPECT_EQ(w->Table(0).AvrCount, c.n) << c.svc15 << "/" << c.count << " at " << c.time;
    EXPECT_EQ(w->Table(0).NAVRifTime, c.n);
    EXPECT_EQ(w->cbxNum->itemText(0).toStdString(), std::to_string(c.n));
    EXPECT_FALSE(w->cbxNum->isEnabled());
    if (c.svc15) { EXPECT_EQ(get("svc15.in"), c.time ? 15 : 5) << "whole seconds to the module"; }
  }
}

TEST_F(Estimates, LiveModeUntilATimeIsChosen) {
  auto w = OpenAt("IniLm=3\nIniCM=2\nIniFlag=1\nflFast=1\n");
  EXPECT_STREQ(w->Table(0).TimeA, "LIVE");
  EXPECT_EQ(w->cbxNum->itemText(0), "LIVE");
  EXPECT_EQ(w->cbxTime->currentIndex(), w->cbxTime->count() - 1);
  w->cbxTime->setCurrentIndex(0);
  w->AverChange(2);
  EXPECT_EQ(w->Table(0).flFast, 0);
  EXPECT_STREQ(w->Table(0).TimeA, "00:05");
}

// The estimate waits for the instrument's module lock: another caller of the module (the
// power monitor's thread) is never overlapped.
TEST_F(Estimates, GoThroughTheModuleLock) {
  auto w = OpenAt("IniLm=1\n");
  Script(1, 2000, 0, 0);
  std::atomic<bool> held{false}, released{false};
  std::thread other([&] {
    std::lock_guard<std::mutex> hold(otdr->ModuleLock);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    released = true;
  });
  while (!held) std::this_thread::yield();
  w->cbxNum->setCurrentIndex(0);
  w->AverChange(1);
  EXPECT_TRUE(released) << "the service ran while another caller held the module";
  other.join();
  EXPECT_STREQ(w->Table(0).TimeA, "00:02");
}

TEST_F(Estimates, LabelsToggleAveragingByTime) {
  auto w = OpenAt("IniLm=1\n");
  EXPECT_FALSE(w->cbxUseTimer->isChecked());
  w->checkBoxManage();
  EXPECT_TRUE(w->cbxUseTimer->isChecked());
  EXPECT_EQ(w->Table(0).TimeFlag, 1);
  EXPECT_TRUE(w->cbxTime->isEnabled());
}

TEST_F(SetupVel, BrokenTablesOpenAndWrite) {
  // A sweep time of 0 (no block time), no listed cycle, no usable pulse, no time within the
  // limit, a grid of 0 steps, a count of 0, and a module whose longest range is 0 km.
  std::string model = "[Lmax]\nNLm=1\nLabel0=3\nValue0=0\nDiskret0=0\n[Cikl]\nNCM=1\nLmin0=1e12\n"
                      "[Pulse]\nNTP=1\nValue0=1e9\n[Average]\nScaleAVR=0\nNAVR=1\nAVR0=0\nNTime=1\nTime0=9999\n";
  Make(500, kUnit, {0, 60, 5}, model.c_str());
  Write("device.ini", "[MAIN]\nLaserName=SM1.31\n[SM1.31]\nWLFlag=1\nIniFlag=1\nIniTime=40\nIniCM=-4\nIniTP=99\n"
                      "[SM1.55]\nWLFlag=1\nTimeA=%s%s%n\n");
  auto w = Open();
  EXPECT_EQ(w->Current(), 0);
  EXPECT_EQ(w->cbxLres->count(), 0);
  EXPECT_EQ(w->cbxPulse->count(), 0);
  EXPECT_EQ(w->Table(0).CurPulse, 0);
  EXPECT_EQ(w->cbxTime->count(), 0) << "no time fits";
  EXPECT_EQ(w->cbxLmax->count(), 0) << "module Lmax 0: an empty range list";
  w->cbxUseTimer->setChecked(false);  // by count, with no block time
  EXPECT_STREQ(w->Table(0).TimeA, "00:00");
  w->Ok();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_TRUE(Exists("meas.ini"));
  EXPECT_EQ(Key("device.ini", "MAIN", "LaserCount"), "2");
}

// The widget's box in window coordinates.
QRect BoxIn(QWidget* window, QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// Two wavelengths enabled: the page of the first, with its common parameters framed, every
// group of the page shown, the averaging by count with the estimate in the time list.
TEST_F(SetupVel, Picture) {
  Write("device.ini", kDevice);
  auto w = Open();
  Check(w->WavelengthBoxes[1], true);
  w->adjustSize();
  QApplication::processEvents();
  QImage image = w->grab().toImage();
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(image.save(QString::fromStdString(Path("setvel.png")), "PNG"));
  EXPECT_EQ(w->pgcWL->currentIndex(), 0);
  EXPECT_EQ(w->panEach->parentWidget(), w->Pages[0]);
  const QRect page = BoxIn(w.get(), w->pgcWL);
  EXPECT_TRUE(image.rect().contains(page));
  for (QWidget* c : std::initializer_list<QWidget*>{w->panCommon, w->cbxLmax, w->cbxL1, w->cbxL2, w->cbxLres,
                                                    w->EditGI, w->EditBC, w->cbxPulse, w->grbAver, w->cbxNum,
                                                    w->cbxTime, w->grbFast, w->lblCaption, w->EditLT, w->gbxMMode}) {
    EXPECT_TRUE(c->isVisible()) << c->metaObject()->className();
    EXPECT_TRUE(page.contains(BoxIn(w.get(), c))) << c->metaObject()->className() << " inside the page";
  }
  EXPECT_TRUE(w->lblCommonParam->isVisible()) << "two enabled wavelengths share the common parameters";
  EXPECT_NE(w->panCommon->frameStyle(), int(QFrame::NoFrame));
  EXPECT_NE(FramePixel(*w), Background(*w)) << "the common frame is drawn";
  EXPECT_TRUE(w->cbxNum->isEnabled());
  EXPECT_FALSE(w->cbxTime->isEnabled());
  EXPECT_FALSE(w->cbxTime->currentText().isEmpty()) << "the estimate shows";
  // The check boxes lie in their strip, right-aligned, each showing its whole name.
  const QRect strip = BoxIn(w.get(), w->panCBX);
  for (QCheckBox* box : w->WavelengthBoxes) {
    EXPECT_TRUE(strip.contains(BoxIn(w.get(), box))) << box->text().toStdString();
    EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
  }
  EXPECT_TRUE(w->WavelengthBoxes[0]->isChecked());
  EXPECT_TRUE(w->WavelengthBoxes[1]->isChecked());
  EXPECT_FALSE(w->WavelengthBoxes[2]->isChecked());
}

}  // namespace
