// The vertical shift dialog: steps of one plot pixel on the active trace, exact round trips,
// Restore to the trace's stored shift, the markers left where they are along the fibre.
#include "DialogFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "view/dialogs/sd_Shift.h"

using namespace tracedialogs_test;

namespace {
struct ShiftCase {
  int32_t yMax;  // the plot's Y range 0..yMax on a 400-pixel plot
};
inline void PrintTo(const ShiftCase& c, std::ostream* os) { *os << "yMax " << c.yMax; }
class ShiftStep : public ::testing::TestWithParam<ShiftCase> {};
}  // namespace

TEST_P(ShiftStep, OnePixelAtLeastOneUnitAndRoundTripsExactly) {
  TFakeWindow window;
  window.Add(MakeTrace("/traces/main.sor"));
  TTrc* compared = window.Add(MakeTrace("/traces/other.sor"));
  window.List.Active = 1;
  window.Box->SetMinMaxValues(0, 20000, 0, GetParam().yMax);
  compared->Shift = 1234.5;

  TfrmTrcShift dialog(window);
  dialog.FormActivate();
  const double pixel = window.Box->MarkersBox->ValuesInPixels(1);
  const int32_t expected = pixel >= 1 ? static_cast<int32_t>(std::trunc(pixel)) : 1;
  EXPECT_EQ(dialog.Step(), expected);
  EXPECT_GE(dialog.Step(), 1);

  // Up lowers the shift (the plot's Y values grow downward, so the trace is drawn higher).
  dialog.btnUp->click();
  EXPECT_DOUBLE_EQ(compared->Shift, 1234.5 - dialog.Step());
  for (int i = 0; i < 6; ++i) dialog.UpDownShift(false);
  EXPECT_DOUBLE_EQ(compared->Shift, 1234.5 + 5.0 * dialog.Step());
  for (int i = 0; i < 5; ++i) dialog.UpDownShift(true);
  EXPECT_EQ(compared->Shift, 1234.5);  // exactly where it began
  EXPECT_EQ(window.List.GetTrace(0)->Shift, 0);  // only the active trace moves
  EXPECT_FALSE(window.Modified);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ShiftStep,
                         ::testing::Values(ShiftCase{60000},  // many units a pixel
                                           ShiftCase{100},    // less than one unit a pixel
                                           ShiftCase{1}));

TEST(TrcShift, RestoreTakesTheStoredShiftAndMarkersStayOnTheFibre) {
  TFakeWindow window;
  window.Add(MakeTrace("/traces/main.sor"));
  TTrc* compared = window.Add(MakeTrace("/traces/other.sor"));
  compared->Data->SetShift(-2.5);
  window.List.Active = 1;
  window.Box->SetRegime(rgReflection);
  SetMarkers(window, 3000, 9000);
  int reports = 0;
  window.Box->OnMarkerPositionChanged = [&](TMarker*, int32_t) { ++reports; };

  TfrmTrcShift dialog(window);
  for (int i = 0; i < 3; ++i) dialog.UpDownShift(true);
  EXPECT_GT(reports, 0);  // the crossings were reported again
  EXPECT_EQ(window.Marker(1), 3000);
  EXPECT_EQ(window.Marker(3), 9000);

  dialog.btnShiftRestore->click();
  EXPECT_DOUBLE_EQ(compared->Shift, -2500.0);
  EXPECT_EQ(window.Marker(1), 3000);
  EXPECT_EQ(window.Marker(3), 9000);
}

TEST(TrcShift, CaptionsAndLayout) {
  TFakeWindow window;
  window.Add(MakeTrace("/traces/main.sor"));
  window.Add(MakeTrace("/data/fibre/compared one.sor"));
  window.List.Active = 1;
  TfrmTrcShift dialog(window);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "compared one.sor");
  EXPECT_EQ(dialog.lblShift->text(), "Shift trace vertically");
  EXPECT_EQ(dialog.lblShiftUp->text(), "Shift up:");
  EXPECT_EQ(dialog.lblShiftDown->text(), "Shift down:");
  EXPECT_EQ(dialog.btnShiftRestore->text(), "&Restore position");
  EXPECT_EQ(dialog.btnOk->text(), "&OK");
  EXPECT_EQ(dialog.UpDown->geometry(), QRect(170, 27, 32, 48));
  Grab(dialog, "shift");
}
