// The commands that open a small trace dialog: the dialog is answered in the test instead of
// by a person, and what its OK does reaches the window.
#include <QDoubleSpinBox>
#include <QImage>
#include <QListWidget>

#include "CommandsFixture.h"
#include "tests/support/TempDir.h"
#include "ui/TColor.h"
#include "view/dialogs/WindowListBox.h"
#include "view/dialogs/sd_BC.h"
#include "view/dialogs/sd_Base.h"
#include "view/dialogs/sd_RI.h"
#include "view/dialogs/sd_Shift.h"
#include "view/dialogs/sd_TH.h"
#include "view/dialogs/sd_WPast.h"

using namespace commands_test;
using child_test::StepTrace;

namespace {

// Answers one dialog of type D with `answer` and records that it came.
template <class D>
std::function<int(QDialog&)> Answer(int& shown, std::function<void(D&)> answer) {
  // The counter is captured by reference, so it has to outlive every run that uses the answer. The
  // returned result is whatever the answer left in the dialog through Ok, accept or reject.
  return [&shown, answer](QDialog& dialog) {
    auto* d = dynamic_cast<D*>(&dialog);
    EXPECT_NE(d, nullptr) << "another dialog came";
    // EXPECT lets the code run on after a failure, and ASSERT cannot be used in a lambda that
    // returns int, so the null case leaves by hand. The count stays as it was, which makes the
    // caller's check of it fail too.
    if (!d) return 0;
    ++shown;
    answer(*d);
    return dialog.result();
  };
}

TEST_F(TCommandsFixture, GroupIndexChangedToItsOwnValueLeavesTheWindowUnmodified) {
  auto t = StepTrace();
  t->Data->FxdParams->SetGroupIndex(1.468);
  TTrc* trc = Open(std::move(t));
  // Read back instead of reusing 1.468, so the later checks compare with what the parameters
  // really hold.
  const double before = trc->Data->FxdParams->GetGroupIndex();
  int shown = 0;
  Window->RunDialog = Answer<TfrmRI>(shown, [](TfrmRI& d) { d.Ok(); });
  Run(405);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Window->Modified);
  EXPECT_DOUBLE_EQ(trc->Data->FxdParams->GetGroupIndex(), before);

  // The same window and counter go on: Modified was still false after the first run, so a true now
  // can only come from this edit.
  Window->RunDialog = Answer<TfrmRI>(shown, [](TfrmRI& d) {
    d.RI->setValue(d.RI->value() + 0.01);
    d.Ok();
  });
  Run(405);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(Window->Modified);
  EXPECT_NEAR(trc->Data->FxdParams->GetGroupIndex(), before + 0.01, 1e-5);
}

TEST_F(TCommandsFixture, BackscatterChangedToItsOwnValueLeavesTheWindowUnmodified) {
  Open(StepTrace());
  int shown = 0;
  Window->RunDialog = Answer<TfrmBC>(shown, [](TfrmBC& d) { d.Ok(); });
  Run(412);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Window->Modified);
  Window->RunDialog = Answer<TfrmBC>(shown, [](TfrmBC& d) {
    d.BC->setValue(d.BC->value() - 1.0);
    d.Ok();
  });
  Run(412);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(Window->Modified);
}

TEST_F(TCommandsFixture, ThresholdsOkMarksTheWindowModifiedAndCancelDoesNot) {
  Open(StepTrace());
  int shown = 0;
  // Cancel comes first because nothing resets Modified between the runs; after an OK the check for
  // false could not hold.
  Window->RunDialog = Answer<TfrmTH>(shown, [](TfrmTH& d) { d.reject(); });
  Run(411);
  EXPECT_FALSE(Window->Modified);
  Window->RunDialog = Answer<TfrmTH>(shown, [](TfrmTH& d) { d.Ok(); });
  Run(411);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(Window->Modified);
}

TEST_F(TCommandsFixture, BaseTraceDialogEditsNothing) {
  TTrc* trc = Open(StepTrace());
  int shown = 0;
  Window->RunDialog = Answer<TfrmBase>(shown, [trc](TfrmBase& d) {
    EXPECT_EQ(d.Trace(), trc);
    // Accepted, not cancelled, so the unmodified window shows that even a positive answer changes
    // nothing.
    d.accept();
  });
  Run(426);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(Window->Modified);
}

// Two compared traces, the second shifted up by the shift dialog: looked at in a picture.
TEST_F(TCommandsFixture, ShiftMovesTheActiveComparedTraceOnThePlot) {
  Open(StepTrace("/data/main.sor"));
  Main.BufferDoc.Assign(*draw_test::MakeTrc(1000, [](int32_t i) { return i < 700 ? 12500 : 13500; }));
  Run(502);
  Main.BufferDoc.Assign(*draw_test::MakeTrc(1000, [](int32_t i) { return 11000 + i * 2; }));
  Run(502);
  // The window's own trace plus two pastes. It is an ASSERT because index 2, the second paste, is
  // used next.
  ASSERT_EQ(List().GetCount(), 3);
  List().Active = 2;
  TTrc* shifted = List().GetActive();
  int shown = 0;
  int32_t step = 0;
  Window->RunDialog = Answer<TfrmTrcShift>(shown, [&step](TfrmTrcShift& d) {
    // Activation is called by hand, before the step is read and the shifts are made.
    d.FormActivate();
    step = d.Step();
    for (int i = 0; i < 40; ++i) d.UpDownShift(true);
    d.accept();
  });
  Run(507);
  EXPECT_EQ(shown, 1);
  // With a step of 0 the next check would pass without any movement. A step of 5, for example,
  // must end at -200 after the 40 moves.
  EXPECT_GT(step, 0);
  // Up takes the step off: the plot's Y values grow downward.
  EXPECT_DOUBLE_EQ(shifted->Shift, -40.0 * step);
  Window->TrcBox->Repaint();
  const QImage image = Window->grab().toImage();
  TTempDir dir;
  EXPECT_TRUE(image.save(QString::fromStdString(dir.File("shifted_compared.png"))));
  // The shifted trace is drawn, in its own colour.
  int shiftedPixels = 0;
  // Only exact matches of the trace's colour count, so pixels blended with the background are left
  // out.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) shiftedPixels += ColorFromRgb(image.pixel(x, y)) == shifted->Color;
  EXPECT_GT(shiftedPixels, 50);

  // Trace 0 has no shift command.
  List().Active = 0;
  // This answer would raise the count if a dialog came, so a count still at 1 proves that none
  // did.
  Window->RunDialog = Answer<TfrmTrcShift>(shown, [](TfrmTrcShift& d) { d.accept(); });
  Run(507);
  EXPECT_EQ(shown, 1);
}

TEST_F(TCommandsFixture, QuickPasteTakesATraceOfAnotherWindowAndGivesItBack) {
  Open(StepTrace("/data/owner.sor"));
  TfrmChild other(Main);
  other.AddTrace(StepTrace("/data/other.sor").release(), true);
  Main.Windows.Links = {&Window->DialogLink(), &other.DialogLink()};
  int shown = 0;
  Window->RunDialog = Answer<TfrmWndPast>(shown, [this](TfrmWndPast& d) {
    // Two windows are linked but one item is listed: the window that opened the dialog is left
    // out. A failed ASSERT here leaves only this lambda, not the test.
    ASSERT_EQ(d.lbxWindows->count(), 1);
    QListWidgetItem* item = d.lbxWindows->item(0);
    EXPECT_TRUE(item->text().endsWith("other.sor")) << item->text().toStdString();
    // The tick acts at once, while the dialog is still open: the list grows to 2 here and falls
    // back to 1 when the tick is cleared, before accept.
    item->setCheckState(Qt::Checked);
    ASSERT_EQ(List().GetCount(), 2);
    EXPECT_STREQ(List().GetTrace(1)->FileName.c_str(), "/data/other.sor");
    EXPECT_EQ(List().GetTrace(1)->Compared, 1);
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(List().GetCount(), 1);
    d.accept();
  });
  Run(512);
  EXPECT_EQ(shown, 1);
  // The lending window still has its trace after the paste was undone.
  EXPECT_EQ(other.Traces->GetCount(), 1);
}

}  // namespace
