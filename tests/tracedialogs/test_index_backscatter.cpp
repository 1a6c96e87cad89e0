// The group index and backscatter dialogs: the live readouts while editing, what OK applies
// and what it tells the window, and that an unchanged value or Cancel changes nothing.
#include "DialogFixture.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "core/config/TLenUnit.h"
#include "trace/TrcCalc.h"
#include "view/dialogs/sd_BC.h"
#include "view/dialogs/sd_RI.h"

using namespace tracedialogs_test;

namespace {
// Replaces the whole text key by key, as a user would. Each key passes the spin box's own
// validation, so a refused one leaves the old text standing, and no Enter or focus change follows:
// readouts must react to the typing itself.
void Type(QDoubleSpinBox* edit, const char* text) {
  edit->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

// A window whose active trace is its only trace, markers 1 and 3 at 0.4 and 1.2 km.
struct TMarkedWindow {
  TFakeWindow window;
  TTrc* trc;
  // The window's list owns the trace and trc only points into it. Tests declare the dialog after
  // this struct, so it is destroyed first, while the window it refers to still exists.
  TMarkedWindow(const std::function<int32_t(int32_t)>& raw = [](int32_t i) { return 5000 + i * 4; }) {
    trc = window.Add(MakeTrace("/traces/span.sor", 1000, raw));
    // Marker positions count steps of 0.0001 km, so 4000 is 0.4 km; both lie within the roughly 2
    // km that 1000 points cover.
    SetMarkers(window, 4000, 12000);
  }
};
}  // namespace

// ---- group index ----

TEST(GroupIndex, ReadoutsFollowTheEditAndOkMovesTheMarkersToTheSamePlaces) {
  TMarkedWindow m;
  TfrmRI dialog(m.window);
  EXPECT_EQ(dialog.RI->text(), "1.46800");
  // The time of flight to each marker is the fixed quantity: it is taken once at the old index and
  // turned back into a distance at the new one.
  const double t1 = DistanceToTime(0.4, 1.468), t3 = DistanceToTime(1.2, 1.468);
  EXPECT_DOUBLE_EQ(dialog.LeftTime(), t1);
  EXPECT_DOUBLE_EQ(dialog.RightTime(), t3);
  EXPECT_EQ(dialog.lblLeftValue->text().toDouble(), 0.4);

  Type(dialog.RI, "1.5");
  const double left = TimeToDistance(t1, 1.5), right = TimeToDistance(t3, 1.5);
  EXPECT_NEAR(dialog.lblLeftValue->text().toDouble(), left, 1e-4);
  EXPECT_NEAR(dialog.lblRightValue->text().toDouble(), right, 1e-4);
  EXPECT_LT(left, 0.4);  // a higher index: the same time of flight is a shorter fibre

  dialog.btnOk->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The trace stores the index times 100000, so 1.5 becomes 150000.
  EXPECT_EQ(m.trc->Data->FxdParams->GI, 150000);
  // The position is cut, not rounded: 0.4 * 1.468 / 1.5 is about 0.39147 km, or 3914.7 steps, and
  // the marker lands on 3914.
  EXPECT_EQ(m.window.Marker(1), static_cast<int32_t>(std::trunc(left * 10000)));
  EXPECT_EQ(m.window.Marker(3), static_cast<int32_t>(std::trunc(right * 10000)));
  // The whole vector is compared, so the order counts and an extra or repeated notification fails
  // too.
  const std::vector<std::string> calls = {"FitView", "Reactivate", "UpdateMarkerReadouts", "SetModified"};
  EXPECT_EQ(m.window.Calls, calls);
}

TEST(GroupIndex, UnchangedValueOrCancelChangesNothing) {
  for (bool cancel : {false, true}) {
    // A fresh window for each pass keeps the recorded calls and the modified flag of one pass out
    // of the other.
    TMarkedWindow m;
    TfrmRI dialog(m.window);
    if (cancel) Type(dialog.RI, "1.6");
    else Type(dialog.RI, "1.46800");
    (cancel ? dialog.btnCancel : dialog.btnOk)->click();
    EXPECT_EQ(m.trc->Data->FxdParams->GI, 146800) << cancel;
    EXPECT_EQ(m.window.Marker(1), 4000);
    EXPECT_EQ(m.window.Marker(3), 12000);
    EXPECT_FALSE(m.window.Modified);
    EXPECT_TRUE(m.window.Calls.empty());
  }
}

TEST(GroupIndex, ValuesOutsideOneToTwoAreRefused) {
  TMarkedWindow m;
  TfrmRI dialog(m.window);
  EXPECT_EQ(dialog.RI->minimum(), 1.0);
  EXPECT_EQ(dialog.RI->maximum(), 2.0);
  Type(dialog.RI, "3");  // a first digit no value of the range begins with
  dialog.Ok();
  EXPECT_EQ(m.trc->Data->FxdParams->GI, 146800);
  EXPECT_FALSE(m.window.Modified);
}

TEST(GroupIndex, CaptionsAndUnits) {
  TLenUnit* saved = g_LenUnit;
  TLenUnit units;
  units.SetType(1);  // metres
  // The global is swapped before the dialog is built and put back at the end, because units dies
  // with this test and later ones would read a dangling pointer.
  g_LenUnit = &units;
  TMarkedWindow m;
  TfrmRI dialog(m.window);
  EXPECT_EQ(dialog.grpRI->title(), "Refractive index setup");
  EXPECT_EQ(dialog.lblLeft->text(), "Distance to left marker:");
  EXPECT_EQ(dialog.lblRight->text(), "Distance to right marker:");
  EXPECT_EQ(dialog.lblRI->text(), "&Refractive index:");
  EXPECT_EQ(dialog.lblLeftUnit->text(), "m");
  EXPECT_EQ(dialog.lblRightUnit->text(), "m");
  EXPECT_EQ(dialog.lblLeftValue->text().toDouble(), 400.0);
  Grab(dialog, "index");
  g_LenUnit = saved;
}

// ---- backscatter ----

namespace {
// A fibre with a reflective spike at point 500 (1 km) over a sloping trace.
int32_t Spike(int32_t i) { return i >= 500 && i < 504 ? 2000 : 8000 + i * 4; }
}  // namespace

TEST(Backscatter, ReflectionReadoutFollowsTheCoefficientOneToOne) {
  TMarkedWindow m(Spike);
  m.window.Box->SetRegime(rgReflection);
  TSorData* d = m.trc->Data;
  // Marker 1 on the slope before the spike, marker 3 on its peak.
  const int32_t base = static_cast<int32_t>(d->TimeToDistance(490 * 200.0) * 10000);
  // Point 501 is the second of the four spike points, which leaves room for the cast to cut the
  // position slightly downwards without leaving the peak.
  const int32_t peak = static_cast<int32_t>(d->TimeToDistance(501 * 200.0) * 10000);
  SetMarkers(m.window, base, peak);
  // Computed from the cut marker positions, not from the points' exact times, since the dialog can
  // only know where the markers stand.
  const double r = ReflectanceBetween(d, d->DistanceToTime(base * 0.0001), d->DistanceToTime(peak * 0.0001));
  ASSERT_GT(r, -80.0 + 1);  // a real peak, not the coefficient a flat place gives

  TfrmBC dialog(m.window);
  EXPECT_EQ(dialog.BC->text(), "-80.0");
  EXPECT_DOUBLE_EQ(dialog.Reflection(), r);
  EXPECT_EQ(dialog.lblRValue->text(), QString::number(r, 'f', 3));
  Type(dialog.BC, "-75.5");
  // Going from -80 to -75.5 raises the coefficient by 4.5 dB, and the reflectance rises by the
  // same 4.5.
  EXPECT_EQ(dialog.lblRValue->text(), QString::number(r + 4.5, 'f', 3));
  Grab(dialog, "backscatter");

  dialog.btnOk->click();
  // Stored as a positive count of tenths of a dB: -75.5 becomes 755. Unlike the group index, the
  // coefficient moves no distances, so no FitView is expected below.
  EXPECT_EQ(d->FxdParams->BC, 755);
  const std::vector<std::string> calls = {"Reactivate", "UpdateMarkerReadouts", "SetModified"};
  EXPECT_EQ(m.window.Calls, calls);
}

TEST(Backscatter, OutsideTheReflectionRegimeTheReadoutIsEmpty) {
  for (TTrcRegime regime : {rgNone, rgApprox, rgDamping}) {
    TMarkedWindow m(Spike);
    m.window.Box->SetRegime(regime);
    TfrmBC dialog(m.window);
    // The trace still has its spike, so the zero comes from the regime. Typing must not fill the
    // readout either, hence several values in the loop.
    EXPECT_EQ(dialog.Reflection(), 0);
    for (const char* value : {"-80", "-60.5", "-40"}) {
      Type(dialog.BC, value);
      EXPECT_EQ(dialog.lblRValue->text(), QString()) << regime << " " << value;
    }
  }
}

TEST(Backscatter, UnchangedOrCancelledOrRefusedChangesNothing) {
  // The value -55 is one the edit accepts, so only Cancel keeps it out of the trace; the other
  // rows press OK and rely on the value being equal or refused.
  struct Case {
    const char* typed;
    bool cancel;
  } cases[] = {{"-80.0", false}, {"-55", true}, {"-30", false} /* above the limit */, {"-95", false}};
  for (const Case& c : cases) {
    TMarkedWindow m;
    TfrmBC dialog(m.window);
    Type(dialog.BC, c.typed);
    (c.cancel ? dialog.btnCancel : dialog.btnOk)->click();
    EXPECT_EQ(m.trc->Data->FxdParams->BC, 800) << c.typed;
    EXPECT_FALSE(m.window.Modified) << c.typed;
  }
}

TEST(Backscatter, CaptionsAndUnits) {
  TMarkedWindow m;
  TfrmBC dialog(m.window);
  // The trace was made as /traces/span.sor, and the title carries the file name without its
  // folder.
  EXPECT_EQ(dialog.windowTitle(), "span.sor");
  EXPECT_EQ(dialog.grpBC->title(), "Backscatter coefficient setup");
  EXPECT_EQ(dialog.lblR->text(), "&Reflection Coeffinient:");
  EXPECT_EQ(dialog.lblBC->text(), "&Backscatter Coefficient:");
  EXPECT_EQ(dialog.lblRUnit->text(), "dB");
  EXPECT_EQ(dialog.lblBCUnit->text(), "dB");
}

// ---- values the edits cannot show ----

TEST(OutOfRangeValues, OkWithoutAnEditKeepsTheTracesValueAndAnEditStillApplies) {
  // A spin box clamps what it is given to its range, so a stored 299792 (2.99792) would show as
  // 2.0. If OK simply compared the box with the trace, it would write 200000 without any edit. The
  // last row has a valid index, so there only the coefficient is out of range.
  struct Case {
    int32_t gi;
    int16_t bc;
  } cases[] = {{0, 0}, {299792, 300}, {146800, 950}};
  for (const Case& c : cases) {
    for (bool edit : {false, true}) {
      TMarkedWindow m;
      TSorBlockFixedParameters* f = m.trc->Data->FxdParams;
      // Written straight into the block before either dialog is built, so both start from a value
      // their edit cannot represent.
      f->GI = c.gi;
      f->BC = c.bc;
      {
        TfrmRI dialog(m.window);
        if (edit) Type(dialog.RI, "1.47");
        dialog.Ok();
      }
      {
        TfrmBC dialog(m.window);
        if (edit) Type(dialog.BC, "-70");
        dialog.Ok();
      }
      EXPECT_EQ(f->GI, edit ? 147000 : c.gi) << c.gi << " " << edit;
      EXPECT_EQ(f->BC, edit ? 700 : c.bc) << c.bc << " " << edit;
      EXPECT_EQ(m.window.Modified, edit);
    }
  }
}
