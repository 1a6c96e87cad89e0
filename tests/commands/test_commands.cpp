// What each trace window command does to the window's traces, the buffer and template
// documents, the events and the plot, with a fake main window.
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "CommandsFixture.h"
#include "trace/TSorFilter.h"
#include "view/events/sd_AVR.h"

using namespace commands_test;
using child_test::AddKeyEvent;
using child_test::AddMakerEvent;
using child_test::StepTrace;

namespace {

int32_t PointsOf(const TTrc* trc) { return PointsHeld(trc->Data); }

// ---- paste, delete, select -------------------------------------------------------------

TEST_F(TCommandsFixture, PasteIntoAnEmptyWindowReplacesItsTraceAndSaveThenAsksForAName) {
  // A trace made from a name alone counts as empty, so the paste must fill this same object: the
  // count stays 1 and the pointer does not change.
  auto empty = std::make_unique<TTrc>("/data/empty.sor");
  TTrc* only = empty.get();
  Window->AddTrace(empty.release(), true);
  auto source = StepTrace("/data/traces/source.sor");
  Main.BufferDoc.Assign(*source);
  ASSERT_TRUE(Update(502).Enabled);

  Run(502);
  ASSERT_EQ(List().GetCount(), 1);
  EXPECT_EQ(List().GetTrace(0), only);
  EXPECT_EQ(PointsOf(only), 1000);
  EXPECT_STREQ(only->FileName.c_str(), "/data/traces/source.sor");
  // The pasted trace carries the name of its source but does not count as a file on disk, which is
  // why command 103 below has to ask for a name first.
  EXPECT_EQ(only->NoFile, 1);
  EXPECT_EQ(only->Compared, 1);
  EXPECT_TRUE(Window->Modified);
  EXPECT_EQ(Window->windowTitle(), "source.sor");

  Run(103);
  ASSERT_FALSE(Main.FileLayer.Calls.empty());
  // With start position 0, rfind can match only at the very beginning, so this tests that the
  // first recorded call starts with "Choose ".
  EXPECT_EQ(Main.FileLayer.Calls[0].rfind("Choose ", 0), 0u) << Main.FileLayer.Calls[0];
}

TEST_F(TCommandsFixture, PasteBesideATraceAddsAComparedCopyAndNothingWhenFullOrEmpty) {
  Open(StepTrace());
  Run(502);  // the buffer holds nothing
  EXPECT_EQ(List().GetCount(), 1);

  auto source = StepTrace("/data/traces/b.sor");
  Main.BufferDoc.Assign(*source);
  Run(502);
  ASSERT_EQ(List().GetCount(), 2);
  EXPECT_EQ(List().GetTrace(1)->Compared, 1);
  EXPECT_STREQ(List().GetTrace(1)->FileName.c_str(), "/data/traces/b.sor");
  EXPECT_EQ(Main.ListItems.size(), 2u);
  EXPECT_FALSE(Window->Modified);  // the window's own trace is unchanged

  while (List().CanAdd()) Run(502);
  // The loop above ends only because each paste adds a trace; a paste that did nothing while
  // CanAdd is true would keep it running for ever.
  EXPECT_EQ(List().GetCount(), TTrcList::kMaxTraces);
  EXPECT_FALSE(Update(502).Enabled);
  // Run ignores the disabled state, so the command itself must refuse the extra trace.
  Run(502);
  EXPECT_EQ(List().GetCount(), TTrcList::kMaxTraces);
}

TEST_F(TCommandsFixture, DeletingTheActiveComparedTraceMakesThePreviousOneActive) {
  Open(StepTrace());
  AddCompared("/data/b.sor");
  TTrc* c = AddCompared("/data/c.sor");
  // With traces 0, 1 and 2 and the last one active, deletion must leave two traces and move Active
  // to 1, which is b.sor. An index left at 2 would point past the end of the list.
  List().Active = 2;
  ASSERT_TRUE(Update(503).Enabled);
  Run(503);
  ASSERT_EQ(List().GetCount(), 2);
  EXPECT_EQ(List().Active, 1);
  EXPECT_STREQ(List().GetActive()->FileName.c_str(), "/data/b.sor");
  // The deleted trace is looked for by address only; c must not be dereferenced after the command.
  for (TTrc* t : List().Items) EXPECT_NE(t, c);
  EXPECT_EQ(Main.ListActive, 1);

  // Trace 0 is never deleted.
  List().Active = 0;
  EXPECT_FALSE(Update(503).Enabled);
  Run(503);
  EXPECT_EQ(List().GetCount(), 2);
}

TEST_F(TCommandsFixture, AComparedTraceBeingMeasuredIsNotDeleted) {
  Open(StepTrace());
  TTrc* b = AddCompared("/data/b.sor");
  List().Active = 1;
  b->Data->live.state = 1;
  EXPECT_FALSE(Update(503).Enabled);
  Run(503);
  EXPECT_EQ(List().GetCount(), 2);
  // The state is cleared through b before the command runs, as the pointer cannot be relied on
  // once the trace is deleted. Nothing else changes between the two runs, so the live state alone
  // decides whether deletion is allowed.
  b->Data->live.state = 0;
  Run(503);
  EXPECT_EQ(List().GetCount(), 1);
}

TEST_F(TCommandsFixture, SelectTraceTakesTheListSelection) {
  Open(StepTrace());
  AddCompared("/data/b.sor");
  // The list holds two traces, so the valid selections are 0 and 1. Both -1 and 5 lie outside and
  // must leave Active as it was.
  Main.Selection = -1;
  Run(508);
  EXPECT_EQ(List().Active, 0);
  Main.Selection = 1;
  Run(508);
  EXPECT_EQ(List().Active, 1);
  EXPECT_EQ(Main.ListActive, 1);
  Main.Selection = 5;  // beyond the list
  Run(508);
  EXPECT_EQ(List().Active, 1);
}

// ---- buffer and template ---------------------------------------------------------------

TEST_F(TCommandsFixture, CopiesToTheBufferAndItsLabel) {
  // The two traces lie in different folders, so the label can be seen to show the bare file name
  // while the tooltip keeps the full path.
  Open(StepTrace("/data/traces/main.sor"));
  AddCompared("/data/other/second.sor");
  List().Active = 1;
  Run(501);
  EXPECT_STREQ(Main.BufferDoc.FileName.c_str(), "/data/other/second.sor");
  EXPECT_EQ(Main.BufferDoc.Empty, 0);
  EXPECT_EQ(Window->lblTrcBufferName->text(), "second.sor");
  EXPECT_EQ(Window->lblTrcBufferName->toolTip(), "/data/other/second.sor");
  Run(514);  // trace 0 whichever is active
  EXPECT_STREQ(Main.BufferDoc.FileName.c_str(), "/data/traces/main.sor");
  // Command 516 copies the trace at the paste index. Command 514 has just put main.sor into the
  // buffer, so finding second.sor there shows that a copy took place.
  Main.PasteIndex = 1;
  Run(516);
  EXPECT_STREQ(Main.BufferDoc.FileName.c_str(), "/data/other/second.sor");
  Main.PasteIndex = 7;  // no such trace: the buffer stays
  Run(516);
  EXPECT_STREQ(Main.BufferDoc.FileName.c_str(), "/data/other/second.sor");
}

TEST_F(TCommandsFixture, TemplateCopyApplyAndClear) {
  auto templ = StepTrace("/data/traces/template.sor");
  AddKeyEvent(*templ->Data, "0F9999", 0.0, 0);
  AddKeyEvent(*templ->Data, "0F9999", 0.5, 120);
  AddKeyEvent(*templ->Data, "0E9999", 1.6, 0);
  templ->Data->GenParams->CID = "cable-7";
  Open(std::move(templ));
  Run(504);
  EXPECT_EQ(Main.TemplateDoc.Empty, 0);
  EXPECT_EQ(Window->lblTrcTemplateName->text(), "template.sor");

  AddCompared("/data/traces/target.sor");
  List().Active = 1;
  TTrc* target = List().GetActive();
  ASSERT_EQ(target->Data->KeyEvents->events.Count(), 0);
  // A second trace with the same curve gets the template by a direct call, which gives the events
  // the command should produce on the target.
  auto probe = StepTrace("/data/traces/probe.sor");
  TSorData& expected = *probe->Data;
  // The round without descriptions has to come first: once the cable id has been copied, a later
  // round with 0 would still find it and could not tell the two settings apart. Probe and target
  // both keep their events between rounds, so they go through the same two applications.
  for (int copyDescript : {0, 1}) {
    // The command applies the template document as the calculation does.
    ApplyEventTemplate(&expected, Main.TemplateDoc.Data);
    ASSERT_GT(expected.KeyEvents->events.Count(), 0);
    Main.Prefs.CopyDescript = copyDescript;
    // Cleared in each round, so that the flag checked below is set by this run and not left over
    // from the last.
    Window->Modified = false;
    ASSERT_TRUE(Update(505).Enabled);
    Run(505);
    ASSERT_EQ(target->Data->KeyEvents->events.Count(), expected.KeyEvents->events.Count());
    for (int i = 0; i < expected.KeyEvents->events.Count(); ++i)
      EXPECT_EQ(target->Data->KeyEvents->events.Get(i)->EPT, expected.KeyEvents->events.Get(i)->EPT) << i;
    EXPECT_EQ(std::string(target->Data->GenParams->CID.c_str()) == "cable-7", copyDescript == 1);
    EXPECT_TRUE(Window->Modified);
  }

  Run(506);
  EXPECT_EQ(Main.TemplateDoc.Empty, 1);
  EXPECT_TRUE(Window->lblTrcTemplateName->text().isEmpty());
  EXPECT_FALSE(Update(505).Enabled);
  const int before = target->Data->KeyEvents->events.Count();
  // The events left by the loop are removed first, so a count of zero after the run shows that
  // nothing was added.
  target->Data->KeyEvents->events.Clear();
  Run(505);  // an empty template changes nothing
  EXPECT_EQ(target->Data->KeyEvents->events.Count(), 0);
  (void)before;
}

// ---- events ----------------------------------------------------------------------------

struct FixCase {
  TTrcRegime regime;
  int keyAdded;
  int makerAdded;
  // Code of the event the command adds; null where the regime adds none, which also tells the test
  // that the command must be disabled there.
  const char* code;
};

TEST_F(TCommandsFixture, FixEventInEachRegime) {
  const FixCase cases[] = {{rgLength, 0, 1, "GU9999"},     {rgApprox, 0, 1, "DU9999"},  {rgDamping, 1, 0, "0A9999"},
                           {rgReflection, 1, 0, "1A9999"}, {rgDeadZone, 0, 0, nullptr}, {rgORL, 0, 0, nullptr}};
  TTrc* trc = Open(StepTrace());
  TSorData& d = *trc->Data;
  AddKeyEvent(d, "0F9999", 0.0, 0);
  AddKeyEvent(d, "0E9999", 1.9, 0);
  for (const FixCase& c : cases) {
    Box().SetRegime(c.regime);
    MoveMarkers(Pos(0.4), Pos(0.9));
    // Marker 2 matters for the damping regime, whose event is placed there; the reflection event
    // is placed at marker 1.
    Box().MarkersBox->SetMarkerPosition(2, Pos(0.5));
    Window->Modified = false;
    // Events pile up from case to case, so each case compares the counts from before and after its
    // own run.
    const int keys = d.KeyEvents->events.Count(), makers = d.XKMEvents->events.Count();
    EXPECT_EQ(Update(407).Enabled, c.code != nullptr) << c.regime;
    Run(407);
    EXPECT_EQ(d.KeyEvents->events.Count() - keys, c.keyAdded) << c.regime;
    EXPECT_EQ(d.XKMEvents->events.Count() - makers, c.makerAdded) << c.regime;
    // This holds for the dead zone and ORL regimes too, where no event is added: running the
    // command is enough to set the flag.
    EXPECT_TRUE(Window->Modified) << c.regime;
    if (c.makerAdded) {
      // A new maker event is appended, so it is the last one in the list.
      const TSorBlockXKMEvents1E& e = *d.XKMEvents->events.Get(d.XKMEvents->events.Count() - 1);
      EXPECT_STREQ(e.EC.c_str(), c.code);
      EXPECT_STREQ(e.LMT.c_str(), c.regime == rgLength ? "2P" : "LS");
      // The expected time starts from the whole marker position, 4000 for 0.4 km, and is cut to an
      // integer, so both sides round alike.
      EXPECT_EQ(e.ML[0], static_cast<int32_t>(d.DistanceToTime(Pos(0.4) * 0.0001)));
      EXPECT_EQ(e.ML[1], static_cast<int32_t>(d.DistanceToTime(Pos(0.9) * 0.0001)));
      EXPECT_EQ(e.ML[2], 0);
    }
    if (c.keyAdded) {
      const TSorBlockKeyEvents1E* added = nullptr;
      // The new key event need not be the last, as an end event stands at 1.9 km. It is found by
      // its code, which no earlier event in this test shares.
      for (int i = 0; i < d.KeyEvents->events.Count(); ++i)
        if (std::string(d.KeyEvents->events.Get(i)->EC.c_str()) == c.code) added = d.KeyEvents->events.Get(i);
      ASSERT_NE(added, nullptr) << c.code;
      const int32_t ept = static_cast<int32_t>(d.DistanceToTime((c.regime == rgDamping ? Pos(0.5) : Pos(0.4)) * 0.0001));
      EXPECT_EQ(added->EPT, ept);
      // The events table shows the new event's row.
      const std::string row = "Select key " + std::to_string(added->EN - 1);
      EXPECT_NE(std::find(Main.Log.begin(), Main.Log.end(), row), Main.Log.end()) << c.code;
    }
  }
}

// The reflective event's third marker is searched within two windows w (three for a short
// pulse), w being the pulse width in ns converted to time twice. A trace that keeps rising
// after the event never calms down, so the search runs to the window's end.
TEST_F(TCommandsFixture, FixedReflectionSearchesTwoDoublyConvertedPulseWindows) {
  for (int pulseNs : {100, 30}) {
    // Each pulse width gets a new window, set up as in SetUp, so the event found below is the
    // first and only one of its trace.
    Window = std::make_unique<TfrmChild>(Main);
    Window->resize(671, 456);
    Window->show();
    // The stored value is 10200 up to point 150 and then drops by 40 a point, for example to 6200
    // at point 250, so the curve never levels off and cannot end the search early.
    auto t = draw_test::MakeTrc(1000, [](int32_t i) { return i < 150 ? 10200 : 10200 - 40 * (i - 150); });
    t->FileName = "/data/traces/rising.sor";
    t->Data->FxdParams->PWU[0] = static_cast<int16_t>(pulseNs);
    TTrc* trc = Open(std::move(t));
    TSorData& d = *trc->Data;
    Box().SetRegime(rgReflection);
    MoveMarkers(Pos(0.3), Pos(0.9));
    Run(407);
    ASSERT_EQ(d.KeyEvents->events.Count(), 1) << pulseNs;
    const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(0);
    const double w = NsToTime(NsToTime(pulseNs));
    // The two pulse widths cover both branches: 100 ns searches 2 windows, while 30 ns is below 50
    // and searches 3.
    const double reach = (pulseNs < 50 ? 3 : 2) * w;
    // The end of the search is cut to a whole point and turned back into time, because the marker
    // can only land on a sample. Comparing with the plain sum of EPT and reach would miss by up to
    // one point.
    const int32_t windowEnd = SorTrunc(d.PointToTime(SorTrunc(d.TimeToPoint(std::trunc(e.EPT + reach)))));
    EXPECT_EQ(e.ML[2], windowEnd) << pulseNs;
    EXPECT_GT(e.ML[2], e.EPT + reach / 5) << pulseNs;  // well past a window converted only once
    EXPECT_EQ(e.ML[1], e.EPT);
  }
}

TEST_F(TCommandsFixture, DeleteEventsKeepsTheLaunchAndEndEventsAndCutsOnlyWholeSections) {
  TTrc* trc = Open(StepTrace());
  TSorData& d = *trc->Data;
  AddKeyEvent(d, "0F9999", 0.0, 0);
  AddKeyEvent(d, "0F9999", 0.5, 120);
  AddKeyEvent(d, "1F9999", 1.0, 300, -45000);
  AddKeyEvent(d, "0E9999", 1.6, 0);
  AddKeyEvent(d, "0F9999", 1.8, 100);
  AddMakerEvent(d, "GU9999", 0.2, 0.6);
  AddMakerEvent(d, "GU9999", 1.1, 1.5);
  // The range from 0 to 1.7 km covers four key events. Those at 0.5 and 1.0 km go, while the
  // launch event at 0 and the end event at 1.6 stay; the event at 1.8 lies outside, which leaves
  // three. Both maker sections lie wholly inside and are removed.
  MoveMarkers(0, Pos(1.7));
  Run(408);
  ASSERT_EQ(d.KeyEvents->events.Count(), 3);
  EXPECT_EQ(d.KeyEvents->events.Get(0)->EPT, 0);
  EXPECT_STREQ(d.KeyEvents->events.Get(1)->EC.c_str(), "0E9999");
  EXPECT_EQ(d.XKMEvents->events.Count(), 0);
  EXPECT_TRUE(Window->Modified);

  AddMakerEvent(d, "GU9999", 0.2, 0.6);
  // The section from 0.2 to 0.6 km now starts before marker 1 at 0.3, so it stays although its end
  // is inside the range.
  MoveMarkers(Pos(0.3), Pos(1.9));
  Run(408);
  EXPECT_EQ(d.XKMEvents->events.Count(), 1);  // begins before marker 1
  EXPECT_EQ(d.KeyEvents->events.Count(), 2);  // the event at 1.8 km goes, the end event stays
}

// ---- embedded trace --------------------------------------------------------------------

TEST_F(TCommandsFixture, SeparatingTheEmbeddedTraceTwice) {
  auto outer = StepTrace("/data/outer.sor");
  // The inner trace has 600 points and the outer one 1000, so the point count shows which of them
  // ended up in the new list entry.
  auto inner = draw_test::MakeTrc(600, [](int32_t) { return 12000; });
  draw_test::Embed(*outer->Data, *inner->Data);
  TTrc* trc = Open(std::move(outer));
  ASSERT_TRUE(Update(513).Enabled);
  Run(513);
  ASSERT_EQ(List().GetCount(), 2);
  EXPECT_EQ(PointsOf(List().GetTrace(1)), 600);
  EXPECT_EQ(List().GetTrace(1)->Compared, 1);
  EXPECT_EQ(trc->Data->EmbData->GetCount(), 0);
  EXPECT_TRUE(Window->Modified);
  EXPECT_FALSE(Update(513).Enabled);
  // The embedded trace has already been taken out, so a second run has nothing to add and the list
  // stays at two.
  Run(513);
  EXPECT_EQ(List().GetCount(), 2);
}

TEST_F(TCommandsFixture, AFullListKeepsTheEmbeddedTrace) {
  auto outer = StepTrace("/data/outer.sor");
  auto inner = draw_test::MakeTrc(600, [](int32_t) { return 12000; });
  draw_test::Embed(*outer->Data, *inner->Data);
  TTrc* trc = Open(std::move(outer));
  while (List().CanAdd()) AddCompared("/data/c.sor");
  // The outer trace is made active because it is the one that holds an embedded trace; the traces
  // added to fill the list have none.
  List().Active = 0;
  Run(513);
  EXPECT_EQ(List().GetCount(), TTrcList::kMaxTraces);
  // Separating needs a free place in the list. Without one the embedded trace must stay where it
  // is, or its data would be lost, and the window must not count as modified.
  EXPECT_EQ(trc->Data->EmbData->GetCount(), 1);
  EXPECT_FALSE(Window->Modified);
  Run(515);  // deleting it is asked for by name
  EXPECT_EQ(trc->Data->EmbData->GetCount(), 0);
  EXPECT_TRUE(Window->Modified);
}

// ---- trace modes -----------------------------------------------------------------------

TEST_F(TCommandsFixture, MaxDbTwiceReturnsTheComputedBottomLevel) {
  TTrc* trc = Open(StepTrace());
  // A copy run through AfterLoad gives the computed level independently of the window, so the
  // value expected after switching back does not come from the command being tested.
  TSorData probe;
  probe.Assign(*trc->Data);
  probe.AfterLoad();
  const double computed = probe.GetBottomLevel();
  Run(424);
  EXPECT_DOUBLE_EQ(trc->Data->GetBottomLevel(), -65.535);
  // The plot's range is in thousandths of the level's unit: -65.535 corresponds to -65535, hence
  // the bound of -65000.
  EXPECT_LT(List().YMin, -65000);  // the plot's range follows
  Run(424);
  EXPECT_DOUBLE_EQ(trc->Data->GetBottomLevel(), computed);
  // A third run shows that the command keeps switching between the two levels and does not stop
  // after one return.
  Run(424);
  EXPECT_DOUBLE_EQ(trc->Data->GetBottomLevel(), -65.535);
}

TEST_F(TCommandsFixture, SmoothingToggleRestoresThePointsAndSparesALiveTrace) {
  // Neighbouring points jump by 400 on top of a slope of 3 a point: 10000, 10403, 10006 and so on.
  // The zigzag gives the smoothing something to flatten; on a smooth curve it might change too few
  // points to notice.
  auto t = draw_test::MakeTrc(1000, [](int32_t i) { return 10000 + (i % 2) * 400 + i * 3; });
  TTrc* trc = Open(std::move(t));
  std::vector<double> original;
  for (int i = 0; i < 1000; ++i) original.push_back(trc->Data->GetLevel(i));
  Run(414);
  EXPECT_TRUE(trc->Data->XKMParams->IsFiltered());
  EXPECT_TRUE(Update(414).Checked);
  int changed = 0;
  // The comparison adds 1 for each point whose level differs from the one noted before filtering.
  for (int i = 0; i < 1000; ++i) changed += trc->Data->GetLevel(i) != original[i];
  EXPECT_GT(changed, 100);
  Run(428);
  EXPECT_FALSE(trc->Data->XKMParams->IsFiltered());
  // Each level must match the one noted at the start, so the original points have to come back and
  // not an approximation of them.
  for (int i = 0; i < 1000; ++i) ASSERT_DOUBLE_EQ(trc->Data->GetLevel(i), original[i]) << i;

  // From here the trace counts as being measured, and the smoothing command must leave its points
  // unfiltered.
  trc->Data->live.state = 1;
  Run(414);
  EXPECT_FALSE(trc->Data->XKMParams->IsFiltered());
}

TEST_F(TCommandsFixture, RegimeCommandsSetThePlotRegimeAndTheLabels) {
  Open(StepTrace());
  const std::pair<int, TTrcRegime> cases[] = {{402, rgApprox},   {403, rgDamping}, {404, rgReflection},
                                              {413, rgORL},      {421, rgDeadZone}, {401, rgLength}};
  for (auto [code, regime] : cases) {
    Run(code);
    EXPECT_EQ(Box().GetRegime(), regime) << code;
    EXPECT_EQ(Main.RegimeLabels, regime) << code;
    // Command 421 is left out of the check mark test alone; its regime and labels are tested above
    // like the others.
    if (code != 421) {
      const TCommandEnable e = Update(code);
      EXPECT_TRUE(e.Checked) << code;
    }
  }
}

TEST_F(TCommandsFixture, CorrectZeroTogglesTheModeWithAMessageAndOffChangesNoTrace) {
  TTrc* trc = Open(StepTrace());
  Run(425);
  EXPECT_TRUE(Main.CorrectZero);
  ASSERT_EQ(Prompter.requests.size(), 1u);
  EXPECT_EQ(Prompter.requests[0].text, "CorrectZero = ON");
  EXPECT_EQ(Prompter.requests[0].caption, "!");
  // The levels are noted after switching on, because that step may itself move the trace.
  // Switching off must then keep them as they are, so it does not undo an earlier correction.
  std::vector<double> after;
  for (int i = 0; i < 1000; ++i) after.push_back(trc->Data->GetLevel(i));
  Run(425);
  EXPECT_FALSE(Main.CorrectZero);
  ASSERT_EQ(Prompter.requests.size(), 2u);
  EXPECT_EQ(Prompter.requests[1].text, "CorrectZero = OFF");
  for (int i = 0; i < 1000; ++i) ASSERT_DOUBLE_EQ(trc->Data->GetLevel(i), after[i]) << i;
}

TEST_F(TCommandsFixture, InstrumentNumberAndAveragingWindow) {
  Open(StepTrace());
  Main.ServiceAnswer = 7;
  Run(423);
  ASSERT_EQ(Prompter.requests.size(), 1u);
  // The number is padded on the left with spaces: seven of them and the digit make eight
  // characters.
  EXPECT_EQ(Prompter.requests[0].text, "       7");
  EXPECT_EQ(Prompter.requests[0].caption, "Find transmit fault");
  Main.ServiceAnswer = 0;
  Run(420);  // no instrument: no message, the averaging window opens
  EXPECT_EQ(Prompter.requests.size(), 1u);
  ASSERT_NE(Window->AvrWindow, nullptr);
  EXPECT_TRUE(Window->AvrWindow->isVisible());
  // Commands 423 and 420 both ask the instrument with service code 11. An answer of 7 led to a
  // message and 0 did not, so the second call leaves the number of requests at 1.
  EXPECT_EQ(Main.Calls, (std::vector<std::string>{"Service 11", "Service 11"}));
}

TEST_F(TCommandsFixture, ModuleCommandsMarkTheWindowModifiedOnlyWhenTheModuleChangedSomething) {
  Open(StepTrace());
  // The analysis module is reported as loaded, so that the analysis command has something to call.
  Main.Analysis = true;
  for (int answer : {0, 1}) {
    Window->Modified = false;
    Main.InfoAnswer = answer;
    Run(406);
    EXPECT_EQ(Window->Modified, answer != 0);
    // Cleared again between the two commands, so that a flag set by the first cannot pass for the
    // work of the second.
    Window->Modified = false;
    Main.AutoAnswer = answer;
    Run(409);
    EXPECT_EQ(Window->Modified, answer != 0);
  }
  // The module is called in both rounds; an answer of 0 withholds the modified flag, not the call.
  EXPECT_EQ(Main.Calls, (std::vector<std::string>{"Info", "Auto", "Info", "Auto"}));
}

TEST_F(TCommandsFixture, ReportCommandsPassTheirKind) {
  Open(StepTrace());
  for (int code : {107, 108, 110}) Run(code);
  // The kind equals the code minus 107, so 110 gives 3 and not 2, although it is the third command
  // run here.
  EXPECT_EQ(Main.Calls, (std::vector<std::string>{"Print 0", "Print 1", "Print 3"}));
  // The report gets the window's own list, not a copy, so it works on the live traces.
  EXPECT_EQ(Main.Printed, Window->Traces.get());
}

TEST_F(TCommandsFixture, EventsTableCommandShowsAndHides) {
  Open(StepTrace());
  Run(410);
  EXPECT_TRUE(Main.TableVisible);
  EXPECT_TRUE(Update(410).Checked);
  Run(410);
  EXPECT_FALSE(Main.TableVisible);
  EXPECT_FALSE(Update(410).Checked);
}

TEST_F(TCommandsFixture, BatchAddByButton) {
  Open(StepTrace());
  // Command 1102 adds to the batch only if the preference fits: with 1103 it does nothing, with
  // 1104 it adds. The single recorded call at the end confirms that the first run never reached
  // the batch.
  Main.Prefs.Add2BatchMode = 1103;
  Run(1102);
  EXPECT_FALSE(Window->BatchAdded);
  Main.Prefs.Add2BatchMode = 1104;
  Run(1102);
  EXPECT_TRUE(Window->BatchAdded);
  EXPECT_EQ(Main.Calls, (std::vector<std::string>{"AddToBatch"}));
}

// ---- zoom ------------------------------------------------------------------------------

TEST_F(TCommandsFixture, ZoomCodesZoomByTheLargeOrSmallStep) {
  Open(StepTrace());
  // The steps are percentages: 500 zooms by 5 and leaves 1/5 of the range in view, 130 zooms by
  // 1.3 and leaves 1/1.3.
  Box().ZoomScaleLargeHorz = Box().ZoomScaleLargeVert = 500;
  Box().ZoomScaleSmallHorz = Box().ZoomScaleSmallVert = 130;
  // The limits are set far above what the steps below reach, so they cannot cut a zoom short and
  // spoil the ratios.
  Box().MaxZoomScaleX = Box().MaxZoomScaleY = 1e6;
  auto width = [&] { return double(Box().GetXBorderMax() - Box().GetXBorderMin()); };
  // The absolute value makes the height independent of which border is numerically the larger.
  auto height = [&] { return std::fabs(double(Box().GetYBorderMax() - Box().GetYBorderMin())); };
  struct Case {
    int code;
    double x, y;  // expected width and height ratios to the whole view
  } cases[] = {{601, 1 / 5.0, 1}, {602, 1 / 1.3, 1}, {606, 1, 1 / 5.0}, {607, 1, 1 / 1.3}};
  for (const Case& c : cases) {
    // Each case starts from the whole view, so its ratios do not depend on the case before.
    Run(611);
    const double w0 = width(), h0 = height();
    Run(c.code);
    EXPECT_NEAR(width() / w0, c.x, 0.02) << c.code;
    EXPECT_NEAR(height() / h0, c.y, 0.02) << c.code;
    // Out again by the same step.
    Run(c.code == 601 ? 604 : c.code == 602 ? 603 : c.code == 606 ? 609 : 608);
    // The codes for zooming out run in mirrored order: 604 undoes the large step 601 and 603 the
    // small step 602; likewise 609 undoes 606 and 608 undoes 607.
    EXPECT_NEAR(width() / w0, 1, 0.02) << c.code;
    EXPECT_NEAR(height() / h0, 1, 0.02) << c.code;
  }
  Run(611);
  const double w0 = width(), h0 = height();
  Run(601);
  Run(606);
  // After 601 and 606 both ranges are a fifth of the whole. Command 605 restores the width alone,
  // so the height must still read 0.2 until 610 restores it.
  Run(605);  // the whole range across, height kept
  EXPECT_NEAR(width() / w0, 1, 0.01);
  EXPECT_NEAR(height() / h0, 0.2, 0.02);
  Run(610);
  EXPECT_NEAR(height() / h0, 1, 0.01);
  Run(601);
  Run(612);  // no zoom of its own
  EXPECT_NEAR(width() / w0, 0.2, 0.02);
}

// ---- the command tail ------------------------------------------------------------------

TEST_F(TCommandsFixture, UnknownCodesDoNothingAndEveryCodeOfAnEmptyWindowIsDisabled) {
  for (int code : {102, 401, 502, 601, 1102}) EXPECT_FALSE(Update(code).Enabled) << code;
  Open(StepTrace());
  // A trace is open now, so these codes are disabled on their own account and not because the
  // window is empty. They are run all the same, to show that they change neither the list nor the
  // modified flag and reach nothing in the main window.
  for (int code : {104, 1005, 2000, 2001, 999}) {
    EXPECT_FALSE(Update(code).Enabled) << code;
    Run(code);
  }
  EXPECT_EQ(List().GetCount(), 1);
  EXPECT_FALSE(Window->Modified);
  EXPECT_TRUE(Main.Calls.empty());
}

TEST_F(TCommandsFixture, ClosingTheWindowByCommand) {
  Open(StepTrace());
  // Closing hides the window and empties its list, but the fixture still owns the TfrmChild
  // object, so it can be read afterwards. A close that deleted the object would break these checks
  // and the later destruction of the fixture.
  Run(102);
  EXPECT_FALSE(Window->isVisible());
  EXPECT_EQ(List().GetCount(), 0);  // the window let go of its traces
}

}  // namespace
