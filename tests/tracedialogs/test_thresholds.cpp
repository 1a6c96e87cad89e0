// The thresholds dialog: what OK stores for each edit, the limits that refuse a value, and
// Cancel storing nothing.
#include "DialogFixture.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "view/dialogs/sd_TH.h"

using namespace tracedialogs_test;

namespace {
// Selecting all the text of the inner line edit first makes the keystrokes replace the old value
// instead of going into the middle of it. The keys arrive one at a time, so the edit can refuse a
// single character and still take the next ones; setValue() would not exercise that.
void Type(QDoubleSpinBox* edit, const char* text) {
  edit->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

// The strings are what the user types; the numbers are the thousandths expected in the trace
// afterwards. RT is kept as a magnitude without its sign, so "-40.5" is stored as 40500. The
// fields are 16 bits wide: 65 gives 65000, which fits, while 66 would give 66000, above the
// maximum of 65535.
struct THCase {
  const char* lt;
  const char* rt;
  const char* et;
  const char* ct;
  uint16_t LT, RT, ET, CT;  // stored
};
inline void PrintTo(const THCase& c, std::ostream* os) { *os << c.lt << " " << c.rt << " " << c.et << " " << c.ct; }
class ThresholdsOk : public ::testing::TestWithParam<THCase> {};
}  // namespace

TEST_P(ThresholdsOk, StoresTypedValuesInThousandths) {
  const THCase& c = GetParam();
  TFakeWindow window;
  TTrc* trc = window.Add(MakeTrace("/traces/main.sor"));
  TfrmTH dialog(window);
  Type(dialog.EditLT, c.lt);
  Type(dialog.EditRT, c.rt);
  Type(dialog.EditET, c.et);
  Type(dialog.EditCT, c.ct);
  dialog.btnOk->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // LT, RT and ET go to the fixed parameters block, CT to the maker's block.
  EXPECT_EQ(trc->Data->FxdParams->LT, c.LT);
  EXPECT_EQ(trc->Data->FxdParams->RT, c.RT);
  EXPECT_EQ(trc->Data->FxdParams->ET, c.ET);
  EXPECT_EQ(trc->Data->XKMParams->CT, c.CT);
  EXPECT_TRUE(window.Modified);
}

// In the refusal rows the result is whatever text was left. "99" keeps its first 9 and gives 9000,
// "70" keeps the 7 and gives 7000. For RT both "5" and "+3" leave the old text standing, so the
// trace's initial 40000 is stored again.
INSTANTIATE_TEST_SUITE_P(
    Values, ThresholdsOk,
    ::testing::Values(THCase{"0.05", "-40.5", "3", "0.35", 50, 40500, 3000, 350},
                      THCase{"0", "0", "0", "0", 0, 0, 0, 0},                       // the lower limits
                      THCase{"65", "-65", "65", "65", 65000, 65000, 65000, 65000},  // the upper limits
                      THCase{"0.123", "-12.3", "1.005", "0.199", 123, 12300, 1005, 199},
                      // The keystroke that would pass a limit is refused: "66" stays "6", and no
                      // positive reflectance threshold can be typed at all.
                      THCase{"66", "5", "99", "70", 6000, 40000, 9000, 7000},
                      THCase{"1", "+3", "2", "3", 1000, 40000, 2000, 3000}));

TEST(Thresholds, ShowsTheTracesValuesAndOkWithoutEditsKeepsThem) {
  TFakeWindow window;
  TTrc* trc = window.Add(MakeTrace("/traces/main.sor"));
  TSorBlockFixedParameters* f = trc->Data->FxdParams;
  // These are set before the dialog is built, because the edits are already filled when the
  // constructor returns.
  f->LT = 205;
  f->RT = 52300;
  f->ET = 2995;
  trc->Data->XKMParams->CT = 187;
  TfrmTH dialog(window);
  EXPECT_DOUBLE_EQ(dialog.EditLT->value(), 0.205);
  EXPECT_DOUBLE_EQ(dialog.EditRT->value(), -52.3);
  EXPECT_DOUBLE_EQ(dialog.EditET->value(), 2.995);
  EXPECT_DOUBLE_EQ(dialog.EditCT->value(), 0.187);
  EXPECT_EQ(dialog.EditLT->text(), "0.205");  // a decimal point whatever the locale
  // The stored integers go to decimals and back. A decimal such as 2.995 has no exact binary form,
  // so a conversion that merely cut off the fraction could come out one unit low.
  dialog.Ok();
  EXPECT_EQ(f->LT, 205);
  EXPECT_EQ(f->RT, 52300);
  EXPECT_EQ(f->ET, 2995);
  EXPECT_EQ(trc->Data->XKMParams->CT, 187);
}

TEST(Thresholds, CancelStoresNothing) {
  TFakeWindow window;
  TTrc* trc = window.Add(MakeTrace("/traces/main.sor"));
  TfrmTH dialog(window);
  Type(dialog.EditLT, "1.5");
  Type(dialog.EditRT, "-20");
  Type(dialog.EditCT, "2");
  dialog.btnCancel->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // 200, 40000 and 300 are the values the trace started with, not the typed 1500, 20000 and 2000.
  EXPECT_EQ(trc->Data->FxdParams->LT, 200);
  EXPECT_EQ(trc->Data->FxdParams->RT, 40000);
  EXPECT_EQ(trc->Data->XKMParams->CT, 300);
  EXPECT_FALSE(window.Modified);
}

TEST(Thresholds, WithoutMakersBlockTheFibreLossIsNotOffered) {
  TFakeWindow window;
  TTrc* trc = window.Add(MakeTrace("/traces/main.sor"));
  // The pointer is cleared as well as the block deleted, so the dialog finds null and not a
  // dangling address.
  delete trc->Data->XKMParams;
  trc->Data->XKMParams = nullptr;
  TfrmTH dialog(window);
  EXPECT_FALSE(dialog.EditCT->isEnabled());
  Type(dialog.EditLT, "0.4");
  // OK has to pass over CT, which has nowhere to go, and still store the other edits: 0.4 becomes
  // 400.
  dialog.Ok();
  EXPECT_EQ(trc->Data->FxdParams->LT, 400);
}

TEST(Thresholds, CaptionsAndUnits) {
  TFakeWindow window;
  window.Add(MakeTrace("/traces/main.sor"));
  TfrmTH dialog(window);
  EXPECT_EQ(dialog.windowTitle(), "main.sor");
  EXPECT_EQ(dialog.grpTH->title(), "Analysis thresholds");
  EXPECT_EQ(dialog.lblLT->text(), "Event loss - LT:");
  EXPECT_EQ(dialog.lblRT->text(), "Reflectance - RT:");
  EXPECT_EQ(dialog.lblET->text(), "End-of-Fiber - ET:");
  EXPECT_EQ(dialog.lblCT->text(), "Fiber loss - CT:");
  EXPECT_EQ(dialog.btnCancel->text(), "&Cancel");
  EXPECT_EQ(dialog.lblUnitRT->text(), "dB");
  EXPECT_EQ(dialog.lblUnitCT->text(), "dB/km");
  Grab(dialog, "thresholds");
}

// The dialog opens with its first edit's value selected: a value typed at once replaces it.
TEST(TfrmTH, AValueTypedAsTheDialogOpensReplacesTheOldOne) {
  TFakeWindow window;
  TTrc* trc = window.Add(MakeTrace("/traces/main.sor"));
  trc->Data->FxdParams->LT = 50;
  TfrmTH dialog(window);
  dialog.show();
  // Keyboard focus is settled only once the window is active; before that focusWidget() may be
  // null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  // The focus may be reported on the spin box itself or on the line edit inside it, so both are
  // accepted.
  ASSERT_TRUE(focused == dialog.EditLT || dialog.EditLT->isAncestorOf(focused));
  QTest::keyClick(focused, Qt::Key_1);
  // Return is sent to the edit, not to a button, and must still accept the dialog.
  QTest::keyClick(focused, Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(trc->Data->FxdParams->LT, 1000);  // 1 dB, not 10.050
}
