// The set-up window of models up to 200 on fixture parameter files: opening rules, the
// section and parameter lists, OK's three files (golden), Cancel, broken tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <set>

#include "SetupFixture.h"
#include "instrument/TArrayParameters.h"
#include "instrument/windows/SetupControls.h"
#include "instrument/windows/sd_SetQN.h"

namespace {

using setup_controls::SectionText;

class SetupQN : public instwin_test::SetupFolder {
public:
  void SetUp() override { Make(100, "SM", {60}); }
  std::unique_ptr<TfrmMeasSetupQN> Open() { return std::make_unique<TfrmMeasSetupQN>(nullptr, otdr.get()); }
  static std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> items;
    for (int i = 0; i < c->count(); ++i) items.push_back(c->itemText(i).toStdString());
    return items;
  }
};

// What the window makes of stored choices (the device parameter file's section).
TEST_F(SetupQN, OpeningRules) {
  struct Case {
    const char* section;
    int lm;
    double l1, l2;
    int tp, flag, ftime, cm;
    double bc;
  } cases[] = {
      {"IniLm=1\nLbeg=-1\nLend=3\n", 1, 0, 3, 1, 0, 2, 0, -79.5},             // L1 below 0 shows 0
      {"IniLm=1\nLbeg=1\nLend=9\n", 1, 1, 5, 1, 0, 2, 0, -79.5},              // L2 beyond: the range end
      {"IniLm=1\nLbeg=4\nLend=2\n", 1, 4, 5, 1, 0, 2, 0, -79.5},              // L1 >= L2: L2 at the end
      {"IniLm=1\nIniTP=3\nFTime=9\n", 1, 0, 5, 2, 0, 3, 0, -79.5},            // beyond: the last ones
      {"IniLm=1\nIniFlag=1\n", 1, 0, 5, 1, 0, 2, 0, -79.5},                   // averaging by count only
      {"IniLm=1\nBC=-95\n", 1, 0, 5, 1, 0, 2, 0, -90.0},                      // BC clipped and kept so
      {"IniLm=1\nBC=-12\n", 1, 0, 5, 1, 0, 2, 0, -40.0},
      {"IniLm=3\nIniCM=0\n", 3, 0, 60, 1, 0, 2, 2, -79.5},                    // cycle 0 not listed at 60 km
      {"IniLm=2\nIniCM=2\n", 2, 0, 20, 1, 0, 2, 2, -79.5},
  };
  for (const Case& c : cases) {
    Write("device.ini", std::string("[MAIN]\nOMID=SM\nLaserName=SM\n[SM]\n") + c.section);
    auto w = Open();
    TArrayParameters& t = *w->Table;
    EXPECT_EQ(t.CurLmax, c.lm) << c.section;
    EXPECT_DOUBLE_EQ(t.L1, c.l1) << c.section;
    EXPECT_DOUBLE_EQ(t.L2, c.l2) << c.section;
    EXPECT_EQ(t.CurPulse, c.tp) << c.section;
    EXPECT_EQ(w->cbxPulse->currentIndex(), c.tp) << c.section;
    EXPECT_EQ(t.TimeFlag, c.flag) << c.section;
    EXPECT_EQ(t.CurFTime, c.ftime) << c.section;
    EXPECT_EQ(t.CurCikl, c.cm) << c.section;
    EXPECT_NEAR(t.GetBC(), c.bc, 0.001) << c.section;
    EXPECT_NEAR(w->EditBC->value(), c.bc, 0.001) << c.section;
    EXPECT_EQ(w->cbxL1->currentText(), SectionText(c.l1)) << c.section;
    EXPECT_EQ(w->cbxL2->currentText(), SectionText(c.l2)) << c.section;
  }
}

TEST_F(SetupQN, OneModuleAndHiddenControls) {
  auto w = Open();
  EXPECT_EQ(w->cbxUnit->count(), 1);
  EXPECT_EQ(w->cbxUnit->itemText(0), "SM");
  EXPECT_FALSE(w->cbxUnit->isEnabled());
  EXPECT_TRUE(w->rgAver->isHidden());
  EXPECT_TRUE(w->grbFast->isHidden());
  EXPECT_TRUE(w->cbxTime->isHidden());
  EXPECT_EQ(Items(w->cbxNum), (std::vector<std::string>{"1", "2", "4", "8"}));
  EXPECT_EQ(w->cbxNum->currentIndex(), 1);
  EXPECT_EQ(w->Table->AvrCount, 2);
  EXPECT_EQ(w->EditGI->decimals(), 5);
  EXPECT_DOUBLE_EQ(w->EditRT->minimum(), -65.0);
}

TEST_F(SetupQN, RangeChangeRefillsEveryList) {
  auto w = Open();
  w->cbxLmax->setCurrentIndex(2);  // 20 km in 4 steps
  w->LenChange(0);
  TArrayParameters& t = *w->Table;
  EXPECT_EQ(t.CurLmax, 2);
  EXPECT_DOUBLE_EQ(t.L1, 0);
  EXPECT_DOUBLE_EQ(t.L2, 20);
  std::vector<std::string> l1 = Items(w->cbxL1), l2 = Items(w->cbxL2);
  EXPECT_EQ(l1, (std::vector<std::string>{SectionText(0).toStdString(), SectionText(5).toStdString(),
                                          SectionText(10).toStdString(), SectionText(15).toStdString()}));
  EXPECT_EQ(l2, (std::vector<std::string>{SectionText(5).toStdString(), SectionText(10).toStdString(),
                                          SectionText(15).toStdString(), SectionText(20).toStdString()}));
  EXPECT_EQ(w->cbxLres->count(), 2) << "cycles 1 and 2 at 200000 ns";
  // A typed L1: the L1 list stays, the L2 list offers only points beyond it.
  w->cbxL1->setEditText("10");
  w->LenChange(1);
  EXPECT_DOUBLE_EQ(t.L1, 10);
  EXPECT_EQ(Items(w->cbxL1), l1);
  EXPECT_EQ(Items(w->cbxL2), (std::vector<std::string>{SectionText(15).toStdString(), SectionText(20).toStdString()}));
  w->cbxL2->setEditText("abc");  // not a number: 0, at or before L1, so back to the range end
  w->LenChange(2);
  EXPECT_DOUBLE_EQ(t.L2, 20);
  EXPECT_DOUBLE_EQ(t.L1, 10) << "L2 typed: L1 is not reset";
}

TEST_F(SetupQN, OkWritesGoldenFiles) {
  Write("device.ini", "[MAIN]\nOMID=SM\nLaserName=SM\nOld=kept\n[SM]\nIniLm=1\nIniFlag=1\n[other]\nx=1\n");
  Write("ThresH.ini", "[SM]\nTHLoss=0.3\nTHRef=-55\n");
  auto w = Open();
  EXPECT_DOUBLE_EQ(w->EditLT->value(), 0.3);
  w->cbxLmax->setCurrentIndex(2);
  w->LenChange(0);
  w->cbxL1->setEditText("2.5");
  w->LenChange(1);
  w->cbxL2->setEditText("12");  // typed and not yet left: OK takes it first
  w->cbxPulse->setCurrentIndex(0);
  w->cbxPulseChange();
  w->EditLT->setValue(0.5);
  w->EditGI->setValue(1.47);
  w->Ok();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_TRUE(prompter.requests.empty());
  instwin_test::ExpectGolden("qn_meas.ini", Read("meas.ini"));
  instwin_test::ExpectGolden("qn_device.ini", Read("device.ini"));
  instwin_test::ExpectGolden("qn_thresh.ini", Read("ThresH.ini"));
}

// A device parameter file the user may not read is not replaced: OK says so with box 3103 and
// closes, as after any refused save. Run as a user who is not root.
TEST_F(SetupQN, AnUnreadableDeviceFileIsSaid) {
  const std::string device = "[MAIN]\nOMID=SM\nLaserName=SM\n[other]\nx=1\n";
  UnreadableDeviceFile(device);
  EXPECT_EQ(other_user::Run([&] {
              auto w = Open();
              w->btnOk->click();
              return Said(*w);
            }),
            11);
  ASSERT_EQ(::chmod(Path("device.ini").c_str(), 0644), 0);
  EXPECT_EQ(Read("device.ini"), device);
  EXPECT_TRUE(Exists("meas.ini"));  // written before
}

TEST_F(SetupQN, CancelWritesNothing) {
  auto w = Open();
  w->cbxLmax->setCurrentIndex(3);
  w->LenChange(0);
  w->EditLT->setValue(1.5);
  w->btnCancel->click();
  EXPECT_EQ(w->result(), QDialog::Rejected);
  EXPECT_FALSE(Exists("meas.ini"));
  EXPECT_FALSE(Exists("device.ini"));
  EXPECT_FALSE(Exists("ThresH.ini"));
}

TEST_F(SetupQN, ModuleChangeTakesItsSectionAndThresholds) {
  Make(100, "SM/1.31/1.55", {60, 60});
  Write("device.ini", "[MAIN]\nOMID=SM/1.31/1.55\nLaserName=SM1.55\n[SM1.31]\nIniLm=3\n[SM1.55]\nIniLm=0\n");
  Write("ThresH.ini", "[SM1.31]\nTHLoss=0.7\n[SM1.55]\nTHLoss=0.4\n");
  auto w = Open();
  EXPECT_EQ(otdr->OwnUnit->CurModule, 1) << "the device file's LaserName selects the module";
  EXPECT_TRUE(w->cbxUnit->isEnabled());
  EXPECT_EQ(w->Table->CurLmax, 0);
  w->EditLT->setValue(2.0);  // not confirmed: replaced by the next module's stored value
  w->cbxUnit->setCurrentIndex(0);
  w->UnitChange();
  EXPECT_EQ(otdr->OwnUnit->CurModule, 0);
  EXPECT_EQ(w->Table->CurLmax, 3);
  EXPECT_DOUBLE_EQ(w->EditLT->value(), 0.7);
  w->Ok();
  std::string th = Read("ThresH.ini");
  EXPECT_NE(th.find("[SM1.55]\r\nTHLoss=0.4"), std::string::npos) << "only the module shown last is written: " << th;
  EXPECT_NE(Read("device.ini").find("LaserName=SM1.31"), std::string::npos);
}

TEST_F(SetupQN, BrokenTablesOpenAndWrite) {
  // No cycle fits any range, no pulse fits the module, a grid of 0 steps, texts for numbers.
  std::string model =
      "[Lmax]\nNLm=2\nLabel0=abc\nValue0=-5\nDiskret0=0\nLabel1=3\nValue1=30000\nDiskret1=3\n"
      "[Cikl]\nNCM=1\nIniCM=0\nLmin0=1e12\nSerial0=0\n[Pulse]\nNTP=1\nValue0=99999\n[Average]\nNAVR=0\nNTime=x\n";
  const char* devices[] = {"", "garbage\n\x01\x02[[[\n", "[MAIN]\nLaserName=SM\n[SM]\nIniLm=-7\nIniCM=99\nIniTP=-3\n"};
  for (const char* device : devices) {
    Make(100, "SM", {60}, model.c_str());
    Write("device.ini", device);
    auto w = Open();
    EXPECT_EQ(w->cbxLres->count(), 0);
    EXPECT_EQ(w->cbxPulse->count(), 0);
    EXPECT_EQ(w->Table->CurPulse, 0) << "no usable pulse: never -1";
    EXPECT_GE(w->Table->CurCikl, 0);
    w->Ok();
    EXPECT_TRUE(Exists("meas.ini"));
    EXPECT_TRUE(prompter.requests.empty());
  }
}

// The window as it opens: one module in a disabled list, the parameter lists, the averaging
// by count and the thresholds shown inside the window; the averaging-by-time and the
// fast-measurement controls hidden; drawn, not blank.
TEST_F(SetupQN, Picture) {
  auto w = Open();
  w->show();
  w->adjustSize();
  QApplication::processEvents();
  QImage image = w->grab().toImage();
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(image.save(QString::fromStdString(Path("setqn.png")), "PNG"));
  const QRect window = image.rect();
  for (QWidget* c : std::initializer_list<QWidget*>{w->cbxUnit, w->EditGI, w->EditBC, w->cbxLmax, w->cbxL1,
                                                    w->cbxL2, w->cbxLres, w->cbxPulse, w->cbxNum, w->lblCaption,
                                                    w->EditLT, w->EditRT, w->EditET, w->EditCT, w->gbxMMode,
                                                    w->btnOk, w->btnCancel}) {
    const QRect box(c->mapTo(w.get(), QPoint(0, 0)), c->size());
    EXPECT_TRUE(c->isVisible()) << c->metaObject()->className();
    EXPECT_TRUE(window.contains(box)) << c->metaObject()->className() << " inside the window";
  }
  for (QWidget* c : std::initializer_list<QWidget*>{w->rgAver, w->pnlN4096, w->pnlTime, w->cbxTime, w->grbFast})
    EXPECT_FALSE(c->isVisible()) << c->metaObject()->className() << " is hidden in this window";
  EXPECT_FALSE(w->cbxUnit->isEnabled()) << "one module";
  EXPECT_TRUE(w->cbxNum->isEnabled());
  // The thresholds group is drawn: more than one colour inside its box.
  const QRect group(w->lblCaption->mapTo(w.get(), QPoint(0, 0)), w->lblCaption->size());
  std::set<QRgb> colours;
  for (int y = group.top(); y <= group.bottom(); ++y)
    for (int x = group.left(); x <= group.right(); ++x) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 2u);
}

}  // namespace
