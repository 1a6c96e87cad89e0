// The trace window with its controls, adding traces, fitting the view, the status bar, the
// view-area texts, the marker readouts and the drawing of its traces.
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "ChildFixture.h"
#include "tests/support/TempDir.h"
#include "core/config/TLenUnit.h"
#include "ui/TColor.h"
#include "ui/TKeyHook.h"
#include "view/child/ChildTexts.h"

using namespace child_test;

TEST_F(TChildFixture, BuiltWithTheDesignedControls) {
  EXPECT_EQ(Window->windowTitle(), "frmChild");
  EXPECT_EQ(Window->minimumSize(), QSize(150, 150));
  EXPECT_EQ(Box().GetRegime(), rgLength);
  EXPECT_EQ(Box().ApproxMarkerOffset, 10000);
  EXPECT_EQ(Box().ApproxLineWidth, 3);
  EXPECT_EQ(Box().Grid->VertLines.Pen.Color, 16512);
  EXPECT_EQ(Box().Grid->HorLines.GradMarkFont.Name, "Tahoma");
  EXPECT_EQ(Box().EventBar->Height, 48);
  EXPECT_EQ(Box().EventBar->MarkAlign, emaCenter);
  EXPECT_EQ(Window->panBottom->height(), 40);
  const int widths[] = {55, 60, 90, 70, 70, 80, 80, 70, 70};
  for (int i = 0; i < TfrmChild::kStatusPanels; ++i) EXPECT_EQ(Window->StatusPanels[i]->width(), widths[i]) << i;
  EXPECT_EQ(Window->DivText, "div");
  EXPECT_EQ(Window->lblBuffer->text(), "Buffer:");
  EXPECT_EQ(Window->lblTemplate->text(), "Template:");
  EXPECT_TRUE(Window->MeasureDone);
  EXPECT_FALSE(Window->Modified);
}

TEST_F(TChildFixture, PreferencesReachThePlot) {
  Main.Prefs.ShowGrid = 0;
  Main.Prefs.ShowEventBar = 0;
  Main.Prefs.ShowGridMarks = 0;
  Main.Prefs.MarkerSpeedLo = 25;
  Main.Prefs.MarkerSpeedHi = 15;
  Main.Prefs.AccelDelay = 7;
  Main.Prefs.ZoomMode = 1;
  Main.Prefs.ZoomHorzValue = 300;
  Main.Prefs.ZoomVertValue = 250;
  Main.Prefs.MoveOnClick = 0;
  Window->ApplyPreferences();
  EXPECT_FALSE(Box().Grid->HorLines.Visible);
  EXPECT_FALSE(Box().Grid->VertLines.Visible);
  EXPECT_FALSE(Box().EventBar->Visible);
  EXPECT_FALSE(Box().GridMarks);
  EXPECT_DOUBLE_EQ(Box().MarkerMoveSpeedLo, 0.25);
  EXPECT_DOUBLE_EQ(Box().MarkerMoveSpeedHi, 1.5);
  EXPECT_EQ(Box().MarkerAccelDelay, 7);
  EXPECT_EQ(Box().ZoomMode, zmCenter);
  EXPECT_EQ(Box().ZoomScaleLargeHorz, 300);
  EXPECT_EQ(Box().ZoomScaleLargeVert, 250);
  EXPECT_EQ(Box().ExtRegime, erTouchScr);
  Main.Prefs.MoveOnClick = 1;
  Main.Prefs.ZoomMode = 77;  // out of range in a hand-edited file: the default corner
  Window->ApplyPreferences();
  EXPECT_EQ(Box().ExtRegime, erNone);
  EXPECT_EQ(Box().ZoomMode, zmLeft);
}

TEST_F(TChildFixture, ColoursReachThePlotAndTheGridLabels) {
  Main.ColorTable.SetColor(11, 0x123456);
  Main.ColorTable.SetColor(10, 0x00F0F0F0);
  Window->ApplyColors();
  EXPECT_EQ(Box().Grid->HorLines.GradMarkFont.Color, 0x123456);
  EXPECT_EQ(Box().Grid->VertLines.GradMarkFont.Color, 0x123456);
  EXPECT_EQ(Box().Color, 0x00F0F0F0);
}

TEST_F(TChildFixture, FirstTraceSetsRangesMarkersAndTheTraceList) {
  TTrc* trc = Open(StepTrace());
  EXPECT_EQ(Window->Traces->GetCount(), 1);
  EXPECT_EQ(Box().GetXValueMin(), Window->Traces->XMin);
  EXPECT_EQ(Box().GetXValueMax(), Window->Traces->XMax);
  EXPECT_EQ(Box().MarkersBox->GetMarker(1)->GetPosition(), Box().GetXValueMin());
  EXPECT_EQ(Box().MarkersBox->GetMarker(3)->GetPosition(), (Box().GetXValueMin() + Box().GetXValueMax()) / 2);
  EXPECT_TRUE(Box().GetReadyForDrawing());
  ASSERT_EQ(Main.ListItems.size(), 1u);
  EXPECT_EQ(Main.ListItems[0].Name, "step.sor");
  EXPECT_EQ(Main.ListItems[0].Color, trc->Color);
  EXPECT_DOUBLE_EQ(Box().GridMarksScaleX, 0.0001);
  EXPECT_DOUBLE_EQ(Box().GridMarksScaleY, 0.001);
}

TEST_F(TChildFixture, ComparedTraceGoesToTheSeriesPosition) {
  Open(StepTrace("/a/first.sor"));
  Main.Series = 0;
  Window->AddTrace(StepTrace("/a/second.sor").release(), false);
  ASSERT_EQ(Main.ListItems.size(), 2u);
  EXPECT_EQ(Main.ListItems[0].Name, "second.sor");
  EXPECT_EQ(Main.ListItems[1].Name, "first.sor");
}

TEST_F(TChildFixture, FullWindowRefusesAndDeletesTheNewTrace) {
  Open(StepTrace("/a/0.sor"));
  for (int i = 1; i < TTrcList::kMaxTraces; ++i) {
    Main.Series = i;
    Window->AddTrace(StepTrace(("/a/" + std::to_string(i) + ".sor").c_str()).release(), false);
  }
  ASSERT_EQ(Window->Traces->GetCount(), 8);
  const auto before = Main.ListItems;
  Main.ListItems.clear();
  Window->AddTrace(StepTrace("/a/ninth.sor").release(), false);  // the window deletes it
  EXPECT_EQ(Window->Traces->GetCount(), 8);
  EXPECT_TRUE(Main.ListItems.empty());  // nothing else happened
  EXPECT_EQ(Window->Traces->IndexOfFile("/a/ninth.sor"), -1);
}

TEST_F(TChildFixture, AutomaticBatchModeAddsTheTraceOnce) {
  Main.Prefs.Add2BatchMode = 1103;
  Open(StepTrace());
  Window->AddTrace(nullptr, false);
  EXPECT_EQ(std::count(Main.Log.begin(), Main.Log.end(), "AddToBatch"), 1);
  EXPECT_TRUE(Window->BatchAdded);
}

TEST(ChildZoomLimits, FromPointsAndScreen) {
  struct Case {
    int32_t points;
    double shift, bottom;
    int w, h;
    double x, y;
  } cases[] = {
      {30000, 0, -30, 1280, 1024, 468.75, 30 / 1.024},
      {0, 0, -30, 1280, 1024, 1.0, 30 / 1.024},
      {1000, 0, 0, 1280, 1024, 1000.0 / 256 * 4, 1.0},  // no level span: limit 1
      {1000, 0, -30, 4, 0, 1.0, 1.0},                    // no usable screen
  };
  for (const Case& c : cases) {
    const TZoomLimits z = ZoomLimitsOf(c.points, c.shift, c.bottom, c.w, c.h);
    EXPECT_DOUBLE_EQ(z.X, c.x) << c.points;
    EXPECT_DOUBLE_EQ(z.Y, c.y) << c.points;
  }
}

TEST_F(TChildFixture, StatusBarGoldenTexts) {
  Open(StepTrace());
  std::vector<QString> texts;
  for (int i = 0; i < 8; ++i) texts.push_back(Window->StatusPanels[i]->text());
  const std::vector<QString> expected = {"SM-1310", "n=2.99792", "Lmax=2.0 km", "Tp=100 ns",
                                         "Nav=0",   "L1=0.0000 km", "L2=2.0000 km", "dL=2 m"};
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(Window->StatusPanels[8]->text().isEmpty());
}

TEST(ChildStatusTexts, AveragingPanelByAcquisitionFlags) {
  auto trc = StepTrace();
  TSorData& d = *trc->Data;
  d.FxdParams->NAV = 4096;
  EXPECT_EQ(StatusBarTexts(d, 0)[4], "Nav=4096");
  d.FxdParams->AT = 1234;  // tenths of a second
  d.XKMParams->flags = 1 << 15;
  EXPECT_EQ(StatusBarTexts(d, 0)[4], "Time=02:03");
  d.XKMParams->flags = 1;
  EXPECT_EQ(StatusBarTexts(d, 0)[4], "Time=123.4");
  d.GenParams->FT = 651;
  d.GenParams->NW = 850;
  EXPECT_EQ(StatusBarTexts(d, 0)[0], "MM-850");
}

TEST_F(TChildFixture, ViewAreaGoldenTexts) {
  Open(StepTrace());
  EXPECT_EQ(Window->lblViewAreaX->text(), "X: [0.0000, 2.0000] km; 0.2000 km/div");
  EXPECT_EQ(Window->lblViewAreaY->text(), "Y: [0.000, -30.000] dB; 3.000 dB/div");
}

// Markers 1 km apart on levels -10.2 and -10.5 dB.
TEST_F(TChildFixture, LengthReadoutsGolden) {
  Open(StepTrace());
  MoveMarkers(4000, 14000);
  EXPECT_EQ(Readout(TReadout::L1), "0.4000");
  EXPECT_EQ(Readout(TReadout::L2), "1.4000");
  EXPECT_EQ(Readout(TReadout::DL), "1.0000");
  EXPECT_EQ(Readout(TReadout::DB), "0.300");
  EXPECT_EQ(Readout(TReadout::DBL), "0.300");
}

TEST(ChildReadoutTexts, SamePlaceGivesNoPerKilometreValue) {
  auto trc = StepTrace();
  const TReadoutTexts t = ReadoutTexts(rgLength, *trc->Data, {0, 4000, 0, 4000, 0}, {}, "0.4000");
  EXPECT_EQ(t.DB, "0.000");
  EXPECT_TRUE(t.DBL.isEmpty());
}

TEST(ChildReadoutTexts, ReflectionBelowMarkerOneShowsOnlyTheDistance) {
  auto trc = StepTrace();
  // Marker 3 on the lower level: a negative height.
  const TReadoutTexts below = ReadoutTexts(rgReflection, *trc->Data, {0, 4000, 0, 14000, 0}, {}, "0.4000");
  EXPECT_TRUE(below.DB.isEmpty());
  EXPECT_EQ(below.DBL, "0.4000");
  // Marker 3 on the higher level: a reflectance is given.
  const TReadoutTexts above = ReadoutTexts(rgReflection, *trc->Data, {0, 14000, 0, 4000 + 14000, 0}, {}, "1.4000");
  EXPECT_EQ(above.DBL, "1.4000");
}

TEST(ChildReadoutTexts, RegimesWithLines) {
  auto trc = StepTrace();
  TSorData& d = *trc->Data;
  const std::array<int32_t, 5> at = {2000, 4000, 10000, 14000, 16000};
  // Line 0 falls 1 dB per 10000 time units; line 1 lies 0.3 dB lower and flat.
  const std::array<TReadoutLine, 3> lines = {TReadoutLine{-0.0001, -10.2}, TReadoutLine{0, -10.5},
                                             TReadoutLine{0, -10.0}};
  const double t1 = d.DistanceToTime(0.4), t3 = d.DistanceToTime(1.4), t2 = d.DistanceToTime(1.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", (t1 - t3) * -0.0001);
  EXPECT_EQ(ReadoutTexts(rgApprox, d, at, lines, "").DB, text);
  std::snprintf(text, sizeof text, "%.3f", -0.0001 * t2 + 0.3);
  EXPECT_EQ(ReadoutTexts(rgDamping, d, at, lines, "").DB, text);
  EXPECT_EQ(ReadoutTexts(rgDamping, d, at, lines, "").DBL, "1.0000");
  // Marker 0 on -10.2 dB, line 2 flat at -10.0: 0.2 dB below the line.
  EXPECT_EQ(ReadoutTexts(rgDeadZone, d, at, lines, "").DB, "-0.200");
  EXPECT_EQ(ReadoutTexts(rgDeadZone, d, at, lines, "").DBL, "0.2000");
  const TReadoutTexts none = ReadoutTexts(rgLandmark, d, at, lines, "");
  EXPECT_TRUE(none.DB.isEmpty());
  EXPECT_TRUE(none.DBL.isEmpty());
}

TEST_F(TChildFixture, MovedMarkerUpdatesItsReadoutAndTellsTheTable) {
  Open(StepTrace());
  Main.Log.clear();
  Box().MarkersBox->SetMarkerPosition(3, 12000);
  Window->TrcBoxMarkerPositionChanged(Box().MarkersBox->GetMarker(3), 12000);
  EXPECT_EQ(Readout(TReadout::L2), "1.2000");
  EXPECT_NE(std::find(Main.Log.begin(), Main.Log.end(), "MarkerMoved 3"), Main.Log.end());
}

TEST_F(TChildFixture, InactiveWindowLeavesTheReadoutsAlone) {
  Open(StepTrace());
  Main.Active = false;
  Main.Readouts.clear();
  Window->TrcBoxMarkerPositionChanged(nullptr, 0);
  Window->TrcBoxMarkerPositionChanged(Box().MarkersBox->GetMarker(1), 100);
  EXPECT_TRUE(Main.Readouts.empty());
}

TEST_F(TChildFixture, TraceWithoutPointsEmptiesTheReadouts) {
  auto empty = std::make_unique<TTrc>();
  empty->FileName = "/a/empty.sor";
  Main.Readouts[TReadout::DB] = "old";
  Open(std::move(empty));
  for (TReadout r : {TReadout::L1, TReadout::L2, TReadout::DL, TReadout::DB, TReadout::DBL})
    EXPECT_TRUE(Readout(r).isEmpty());
  EXPECT_EQ(Window->TrcBoxNeedValueForPosition(100), 0);
  Box().Repaint();  // draws nothing, breaks nothing
}

TEST_F(TChildFixture, LevelToPlotYFollowsRangesAndShift) {
  EXPECT_DOUBLE_EQ(Window->LevelToPlotY(-5000), 10.0);  // no traces
  TTrc* trc = Open(StepTrace());
  trc->Shift = 500;
  EXPECT_DOUBLE_EQ(Window->LevelToPlotY(-10200), 500 + Window->Traces->YMin + Window->Traces->YMax + 10200);
  EXPECT_EQ(Window->TrcBoxNeedValueForPosition(4000), static_cast<int32_t>(Window->LevelToPlotY(-10200)));
}

TEST_F(TChildFixture, ApproximationLineFitsTheTrace) {
  Open(StepTrace());
  TApproxLine line;
  line.Position1 = 2000;
  line.Position2 = 8000;
  Window->TrcBoxApproxLineNeedData(&line);
  EXPECT_NEAR(line.Slope, 0, 1e-9);
  EXPECT_NEAR(line.Offset, -10.2, 1e-9);
  // The plot line is flat at the plot value of -10.2 dB.
  EXPECT_NEAR(line.PlotSlope, 0, 1e-9);
  EXPECT_NEAR(line.PlotOffset, Window->LevelToPlotY(-10200), 1e-6);
}

// Every trace is drawn in its colour, the active one on top.
TEST_F(TChildFixture, EveryTraceDrawnActiveOnTop) {
  Open(StepTrace("/a/one.sor"));
  Main.Series = 1;
  Window->AddTrace(StepTrace("/a/two.sor").release(), false);
  Main.Series = 2;
  auto* lower = draw_test::MakeTrc(1000, [](int32_t) { return 20000; }).release();
  lower->FileName = "/a/lower.sor";
  Window->AddTrace(lower, false);
  ASSERT_EQ(Window->Traces->GetCount(), 3);
  Window->resize(800, 600);
  Box().Repaint();
  auto colourCount = [&](TColor c) {
    const QImage& image = Box().MarkersBox->Image();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += ColorFromRgb(image.pixel(x, y)) == c;
    return n;
  };
  const TTrc* t0 = Window->Traces->GetTrace(0);
  const TTrc* t1 = Window->Traces->GetTrace(1);
  ASSERT_EQ(Window->Traces->GetTrace(2), lower);
  EXPECT_GT(colourCount(lower->Color), 100);
  // Traces 0 and 1 lie on one another: the active one covers the other.
  Window->Traces->Active = 1;
  Box().Repaint();
  EXPECT_GT(colourCount(t1->Color), 100);
  EXPECT_EQ(colourCount(t0->Color), 0);
  Window->Traces->Active = 0;
  Box().Repaint();
  EXPECT_GT(colourCount(t0->Color), 100);
  EXPECT_EQ(colourCount(t1->Color), 0);
}

// A window narrower than the status panels together cuts the last panels off at its edge;
// no panel is laid over another, and each keeps its width.
TEST_F(TChildFixture, StatusPanelsInANarrowWindowStaySideBySide) {
  for (int width : {900, 300}) {
    Window->resize(width, 300);
    Window->show();
    QApplication::processEvents();
    for (int i = 0; i + 1 < TfrmChild::kStatusPanels; ++i) {
      const QRect a = Window->StatusPanels[i]->geometry(), b = Window->StatusPanels[i + 1]->geometry();
      EXPECT_GE(b.left(), a.right() + 1) << width << " panel " << i;
      EXPECT_EQ(a.top(), b.top());
    }
    EXPECT_EQ(Window->StatusPanels[2]->width(), 90);
  }
}

// Long status texts (a 30 km trace measured with a 10 µs pulse) are not cut: in a wide window
// each text's box lies inside its panel, and the last letter of each is drawn there.
TEST_F(TChildFixture, StatusPanelsHoldTheirWholeTexts) {
  auto trc = StepTrace();
  TSorBlockFixedParameters& f = *trc->Data->FxdParams;
  f.DS[0] = 30812000;  // 3081.2 time units a point: 1000 points reach 30.8 km
  f.AR = 3081200;
  f.PWU[0] = 10000;
  trc->Data->AfterLoad();
  Window->resize(1400, 500);
  Open(std::move(trc));
  QApplication::processEvents();
  EXPECT_EQ(Window->StatusPanels[3]->text(), "Tp=10000 ns");
  ASSERT_TRUE(Window->StatusPanels[6]->text().startsWith("L2=30.8")) << Window->StatusPanels[6]->text().toStdString();
  TTempDir dir;
  for (int i = 0; i < 8; ++i) {
    QLabel& panel = *Window->StatusPanels[i];
    const QString text = panel.text();
    const QFontMetrics metrics(panel.font());
    const int indent = metrics.horizontalAdvance('x') / 2;
    EXPECT_LE(panel.frameWidth() + indent + metrics.horizontalAdvance(text), panel.contentsRect().right() + 1)
        << i << " " << text.toStdString();
    if (i + 1 < 8) { EXPECT_LT(panel.geometry().right(), Window->StatusPanels[i + 1]->geometry().left()) << i; }
    // The last letter: dark pixels between the advance of the text without it and with it.
    const QImage image = panel.grab().toImage();
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("panel" + std::to_string(i) + ".png"))));
    const int from = panel.frameWidth() + indent + metrics.horizontalAdvance(text.left(text.size() - 1));
    const int to = panel.frameWidth() + indent + metrics.horizontalAdvance(text);
    int dark = 0;
    for (int x = from; x < to && x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 0) << i << " " << text.toStdString();
  }
}

// The plot of the active window takes the arrow keys back on a press of the mouse in it,
// also when its window stayed active meanwhile (no activation comes to give them back); a
// plot of a window that is not the active one leaves the keys where they are.
TEST_F(TChildFixture, APressOnTheActiveWindowsPlotTakesTheKeysBack) {
  Open(StepTrace());
  const QPoint inside(Box().MarkersBox->width() / 3, Box().MarkersBox->height() / 3);
  struct TCase {
    const char* name;
    bool active;
    bool plotHasKeys;
  } cases[] = {{"active window", true, true}, {"inactive window", false, false}};
  for (const TCase& c : cases) {
    Main.Active = c.active;
    Box().Activate(false);  // a command took the keys (the events table was shown)
    ASSERT_EQ(TKeyHook::Owner(), nullptr) << c.name;
    QTest::mousePress(Box().MarkersBox, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseRelease(Box().MarkersBox, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(TKeyHook::Owner() == &Box(), c.plotHasKeys) << c.name;
    if (!c.plotHasKeys) continue;
    const int32_t before = Box().MarkersBox->GetMarker(1)->GetPosition();
    QTest::keyClick(Window->windowHandle(), Qt::Key_Left);  // to the window, as the platform delivers keys
    EXPECT_LT(Box().MarkersBox->GetMarker(1)->GetPosition(), before) << c.name;
  }
  Main.Active = true;
}
