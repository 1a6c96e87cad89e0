// Event marks of the active trace on the plot's event strip, selecting an event from the
// strip and showing an event from the events table.
#include "ChildFixture.h"

using namespace child_test;

namespace {

// Checks how a trace's key and maker events become marks on the strip, and how a selection passes
// between strip, events table and plot markers. SetUp adds five key events and two maker events to
// the trace data before Open hands it to the window, because the marks are built when the trace is
// added. The launch event gets no mark, so marks 0 to 3 belong to key events 1 to 4, and marks 4
// to 7 to the maker events. The indices in the tests depend on this order of the Add calls.
struct TEventsFixture : TChildFixture {
  TTrc* trc = nullptr;
  void SetUp() override {
    TChildFixture::SetUp();
    auto t = StepTrace();
    TSorData& d = *t->Data;
    AddKeyEvent(d, "0F9999", 0.0, 0);         // launch: no mark
    AddKeyEvent(d, "0F9999", 0.5, 120);       // loss
    AddKeyEvent(d, "0F9999", 0.8, -40);       // gain
    AddKeyEvent(d, "1F9999", 1.0, 300, -45000);  // reflective
    AddKeyEvent(d, "0E9999", 1.6, 0);         // non-reflective end
    AddMakerEvent(d, "GU9999", 0.2, 0.6);
    AddMakerEvent(d, "2U9999", 1.1, 1.5);
    trc = Open(std::move(t));
  }
  const std::vector<std::unique_ptr<TEventMarkItem>>& Marks() { return Box().EventBar->Marks; }
};

}  // namespace

TEST_F(TEventsFixture, MarksOfKeyAndMakerEvents) {
  // Four of the five key events have a mark and each of the two maker events has one per end: 4 +
  // 2 * 2 = 8.
  ASSERT_EQ(Marks().size(), 4u + 4u);
  const int images[] = {2, 1, 0, 5, 3, 4, 3, 4};
  const int numbers[] = {1, 2, 3, 4, 0, 0, 1, 1};
  // Partner is an index into Marks: the two ends of a maker event point at each other (4 and 5, 6
  // and 7), and a key event's single mark has -1. EventNumber counts key and maker events
  // separately, so 1 occurs for both kinds.
  const int partners[] = {-1, -1, -1, -1, 5, 4, 7, 6};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Marks()[i]->ImageIndex, images[i]) << i;
    EXPECT_EQ(Marks()[i]->EventNumber, numbers[i]) << i;
    EXPECT_EQ(Marks()[i]->Partner, partners[i]) << i;
  }
  const TSorData& d = *trc->Data;
  EXPECT_EQ(Marks()[0]->Position, SorTrunc(d.TimeToDistance(d.KeyEvents->events.Get(1)->EPT) * 10000));
  // The loss of 120 is in thousandths of a dB, so the mark holds 0.12; the reflectance of -45000
  // becomes -45.0 in the same way.
  EXPECT_DOUBLE_EQ(Marks()[0]->Value, 0.12);
  EXPECT_DOUBLE_EQ(Marks()[2]->Value2, -45.0);
  EXPECT_DOUBLE_EQ(Marks()[1]->Value2, 0.0);
  EXPECT_EQ(Marks()[4]->Position, SorTrunc(d.TimeToDistance(d.XKMEvents->events.Get(0)->ML[0]) * 10000));
  EXPECT_EQ(Marks()[5]->Position, SorTrunc(d.TimeToDistance(d.XKMEvents->events.Get(0)->ML[1]) * 10000));
  // The annotations were built for the same trace.
  EXPECT_FALSE(Window->EventInfo.Items.empty());
}

// The launch event has no mark, so Marks[0] belongs to the event with the code under test. The
// second character tells an end from an ordinary event: 2F9999 gets image 0 although it is the
// last event, as 1F9999 does in the middle of the fixture's trace.
TEST(ChildEndMarks, ImageOfEachEndCode) {
  struct Case {
    const char* code;
    int image;
  } cases[] = {{"0E9999", 5}, {"1E9999", 6}, {"2D9999", 6}, {"0D9999", 5}, {"0O9999", 7}, {"1O9999", 7}, {"2F9999", 0}};
  for (const Case& c : cases) {
    TFakeMain main;
    TfrmChild window(main);
    auto t = StepTrace();
    AddKeyEvent(*t->Data, "0F9999", 0.0, 0);
    AddKeyEvent(*t->Data, c.code, 1.0, 100, -30000);
    window.AddTrace(t.release(), true);
    ASSERT_EQ(window.TrcBox->EventBar->Marks.size(), 1u) << c.code;
    EXPECT_EQ(window.TrcBox->EventBar->Marks[0]->ImageIndex, c.image) << c.code;
  }
}

TEST_F(TEventsFixture, RebuildTellsTheTableOnlyWhenAskedAndActive) {
  Main.Log.clear();
  Window->RebuildEventMarks(false);
  EXPECT_TRUE(Main.Log.empty());
  Window->RebuildEventMarks(true);
  EXPECT_EQ(Main.Log, std::vector<std::string>{"ShowTrace window trace"});
  Main.Active = false;
  Main.Log.clear();
  Window->RebuildEventMarks(true);
  EXPECT_TRUE(Main.Log.empty());
}

TEST_F(TEventsFixture, SelectingAMarkSelectsTheTableRow) {
  bool canDraw = true;
  Main.Log.clear();
  // Mark 2 leads to key event 3 because the launch event has no mark. Mark 7 is the second end of
  // its pair and leads to maker event 1.
  Window->TrcBoxEventMarkSelected(2, canDraw);
  Window->TrcBoxEventMarkSelected(7, canDraw);
  EXPECT_TRUE(canDraw);
  EXPECT_EQ(Main.Log, (std::vector<std::string>{"Select key 3", "Select maker 1"}));
  // Hidden table or inactive window: the strip keeps its selection.
  Main.TableVisible = false;
  Window->TrcBoxEventMarkSelected(1, canDraw);
  EXPECT_FALSE(canDraw);
  Main.TableVisible = true;
  Main.Active = false;
  // Without this reset the false left by the hidden table would satisfy the next check, whatever
  // the handler did.
  canDraw = true;
  Window->TrcBoxEventMarkSelected(1, canDraw);
  EXPECT_FALSE(canDraw);
  EXPECT_EQ(Main.Log.size(), 2u);
}

// Key event 3 is mark 2. The markers take the event's five times in order along the trace: ML[0]
// and ML[1] before it, EPT on marker 2, ML[2] and ML[3] after it.
TEST_F(TEventsFixture, ShowKeyEventPlacesTheDampingMarkers) {
  Window->ShowEventAtMarkers(3, true, 1);
  EXPECT_EQ(Box().EventBar->ActiveMark, 2);
  EXPECT_EQ(Box().GetRegime(), rgDamping);
  EXPECT_EQ(Main.RegimeLabels, rgDamping);
  const TSorData& d = *trc->Data;
  const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(3);
  auto at = [&](double t) { return SorTrunc(d.TimeToDistance(t) * 10000); };
  EXPECT_EQ(Box().MarkersBox->GetMarker(0)->GetPosition(), at(e.ML[0]));
  EXPECT_EQ(Box().MarkersBox->GetMarker(1)->GetPosition(), at(e.ML[1]));
  EXPECT_EQ(Box().MarkersBox->GetMarker(2)->GetPosition(), at(e.EPT));
  EXPECT_EQ(Box().MarkersBox->GetMarker(3)->GetPosition(), at(e.ML[2]));
  EXPECT_EQ(Box().MarkersBox->GetMarker(4)->GetPosition(), at(e.ML[3]));
}

TEST_F(TEventsFixture, ShowMakerEventChoosesTheRegimeByCode) {
  Window->ShowEventAtMarkers(0, false, 1);
  EXPECT_EQ(Box().GetRegime(), rgApprox);
  EXPECT_EQ(Box().EventBar->ActiveMark, 4);
  // The second maker event has the code 2U9999 instead of GU9999, which switches the regime; its
  // two ends then go to markers 1 and 3.
  Window->ShowEventAtMarkers(1, false, 1);
  EXPECT_EQ(Box().GetRegime(), rgLength);
  const TSorData& d = *trc->Data;
  EXPECT_EQ(Box().MarkersBox->GetMarker(1)->GetPosition(),
            SorTrunc(d.TimeToDistance(d.XKMEvents->events.Get(1)->ML[0]) * 10000));
  EXPECT_EQ(Box().MarkersBox->GetMarker(3)->GetPosition(),
            SorTrunc(d.TimeToDistance(d.XKMEvents->events.Get(1)->ML[1]) * 10000));
}

// A table out of step with the trace names an event the trace no longer holds: nothing is
// shown, no marker moves.
TEST_F(TEventsFixture, IndexBeyondTheEventsShowsNothing) {
  // A valid event is shown first, so that mark 2 is active and the -1 expected below has to come
  // from the calls in the loop.
  Window->ShowEventAtMarkers(3, true, 1);
  const int32_t before = Box().MarkersBox->GetMarker(2)->GetPosition();
  // 5 and 2 are the first indices past the five key events and the two maker events; 40 lies far
  // beyond.
  for (auto [index, key] : {std::pair{5, true}, std::pair{40, true}, std::pair{2, false}}) {
    Window->ShowEventAtMarkers(index, key, 1);
    EXPECT_EQ(Box().EventBar->ActiveMark, -1) << index;
    EXPECT_EQ(Box().MarkersBox->GetMarker(2)->GetPosition(), before) << index;
  }
  Window->ShowEventAtMarkers(-1, true, 0);
  EXPECT_EQ(Box().EventBar->ActiveMark, -1);
}

TEST_F(TEventsFixture, ZoomedViewIsCentredOnTheEventWholeViewStays) {
  const int32_t xMin = Box().GetXBorderMin(), xMax = Box().GetXBorderMax();
  Window->ShowEventAtMarkers(1, true, 0);
  EXPECT_EQ(Box().GetXBorderMin(), xMin);
  EXPECT_EQ(Box().GetXBorderMax(), xMax);

  Box().MaxZoomScaleX = Box().MaxZoomScaleY = 100;
  // Positions count 0.0001 km, so this view covers 0 to 0.4 km and the event lies outside it.
  // Centred on about 10000, it runs from about 8000 to 12000.
  Box().SetXBorderMin(0);
  Box().SetXBorderMax(4000);
  Box().SetYBorderMin(Box().GetYValueMin());
  Box().SetYBorderMax(Box().GetYValueMin() + 6000);
  Window->ShowEventAtMarkers(3, true, 0);  // the reflective event at 1.0 km
  const int32_t centre = Box().EventBar->Marks[2]->Position;
  EXPECT_EQ(Box().GetXBorderMax() - Box().GetXBorderMin(), 4000);
  EXPECT_NEAR((Box().GetXBorderMin() + Box().GetXBorderMax()) / 2, centre, 1);
  // The level at the event (-10.2 or -10.5 dB) is in the middle of the view.
  const int32_t levels = Box().GetYValueMin() + Box().GetYValueMax();
  // Plot values run opposite to levels: a level is the sum of the range's ends minus the plot
  // value. With a range of -30000 to 0, the plot value -19500 stands for -10500, that is -10.5 dB.
  const int32_t middle = levels - (Box().GetYBorderMin() + Box().GetYBorderMax()) / 2;
  const double eventTime = trc->Data->KeyEvents->events.Get(3)->EPT;
  EXPECT_NEAR(middle, SorTrunc(trc->Data->GetLevelAtTime(eventTime, 1) * 1000), 1);
}

// Activation fills the shared displays even before the main window reports the window as
// active, and the window behind loses its event selection.
TEST_F(TEventsFixture, ActivationFillsTheSharedDisplays) {
  TfrmChild behind(Main);
  behind.AddTrace(StepTrace().release(), true);
  AddKeyEvent(*behind.Traces->GetTrace(0)->Data, "0F9999", 0.0, 0);
  AddKeyEvent(*behind.Traces->GetTrace(0)->Data, "0F9999", 0.5, 100);
  // The events were added after the trace, so the strip has to be rebuilt before mark 0 exists to
  // be selected.
  behind.RebuildEventMarks(false);
  behind.TrcBox->EventBar->SetActiveMark(0);
  Main.Previous = &behind;
  Main.Children = 2;
  Main.Active = false;
  Main.ListItems.clear();
  Main.Readouts.clear();
  Main.Log.clear();
  Window->FormActivate();
  EXPECT_EQ(behind.TrcBox->EventBar->ActiveMark, -1);
  ASSERT_EQ(Main.ListItems.size(), 1u);
  EXPECT_FALSE(Main.Readout(TReadout::L1).isEmpty());
  EXPECT_EQ(Main.Log.back(), "ShowTrace window trace");
  EXPECT_EQ(Main.RegimeLabels, Box().GetRegime());
  EXPECT_FALSE(Window->Activating);
}
