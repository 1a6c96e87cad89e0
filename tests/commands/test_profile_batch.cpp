// The temperature profile command (427) and the batch commands of a trace window: the add
// command by the batch add mode, with the fibre data dialog of mode 1105, and the automatic
// add of mode 1103 when the window receives a trace.
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>

#include <fstream>

#include "CommandsFixture.h"
#include "app/batch/sd_AddData.h"
#include "tests/support/TempDir.h"
#include "trace/Trcmerge.h"
#include "view/tsensor/sd_TSensor.h"

using namespace commands_test;
using child_test::StepTrace;

namespace {

// ---- temperature profile ---------------------------------------------------------------

// A step trace at 20 degrees with a noise floor far below its levels; with bump, points
// 200..299 lie 0.095 dB lower (10 degrees warmer against a plain reference at kdb1 0.0095).
std::unique_ptr<TTrc> ProfileTrace(const char* name, bool bump) {
  auto trc = StepTrace(name);
  trc->Data->XKMParams->TEMP = 29315;
  trc->Data->XKMParams->AppendNoiseStep(65535, 1);
  if (bump) {
    trc->Data->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) {
      for (size_t i = 200; i < 300; ++i) g.values[i] = static_cast<uint16_t>(g.values[i] + 95);
    });
  }
  return trc;
}

struct ProfileCommand : TCommandsFixture {
  TTempDir dir;
  void SetUp() override {
    TCommandsFixture::SetUp();
    Main.Folder = dir.Path().string() + "/";
    // Sections that cover the whole trace, no slope correction.
    std::ofstream(dir.File("Termo.ini"), std::ios::binary)
        << "[MAIN]\r\nk_corr=0\r\nminT=0\r\nmaxT=40\r\nsec0=0\r\nsecA=1\r\nsecB=1\r\nsecC=1\r\n";
  }
};

TEST_F(ProfileCommand, OpensTheProfileOfTheActiveTraceAgainstTheOtherTrace) {
  TTrc* plain = Open(ProfileTrace("/data/plain.sor", false));
  TTrc* warm = ProfileTrace("/data/warm.sor", true).release();
  warm->Compared = 1;
  Window->AddTrace(warm, true);  // appended after the plain trace
  List().Active = 1;
  ASSERT_TRUE(Update(427).Enabled);

  int shown = 0;
  Window->RunDialog = [&](QDialog& dialog) {
    auto* form = dynamic_cast<TfrmTSensor*>(&dialog);
    EXPECT_NE(form, nullptr) << "the profile window";
    if (!form) return 0;
    ++shown;
    form->resize(775, 509);
    form->FormShow();
    // The active trace's profile is series 0, and the marker reads it.
    EXPECT_GT(form->Series[0]->count(), 100);
    EXPECT_NEAR(*ProfileTemperature(form->Profile, 250), 30.0, 0.02);
    EXPECT_NEAR(*ProfileTemperature(form->Profile, 600), 20.0, 0.02);
    form->Marker = form->Profile->PointToDistance(250);
    form->UpdateMarker(false);
    EXPECT_EQ(form->edtTemp->text(), "30.0");
    {
      // The window as shown: the marker's temperature inside its edit, in the window.
      TTempDir dir;
      const QImage image = form->grab().toImage();
      EXPECT_TRUE(image.save(QString::fromStdString(dir.File("tsensor.png"))));
      const QRect box(form->edtTemp->mapTo(form, QPoint(0, 0)), form->edtTemp->size());
      EXPECT_TRUE(QRect(QPoint(0, 0), image.size()).contains(box));
      int dark = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) dark += qGray(image.pixel(x, y)) < 110;
      EXPECT_GT(dark, 0);
    }
    form->done(1);
    return 1;
  };
  Run(427);
  EXPECT_EQ(shown, 1);
  // The instrument is asked for its temperature with 240 in, before the window shows.
  EXPECT_EQ(Main.Calls, (std::vector<std::string>{"Service 12 240"}));
  // The warm trace now carries the plain one as its reference; its points are its own.
  const TSorData* reference = EmbeddedReference(warm->Data);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->DataPts->Group(0)->values[250], plain->Data->DataPts->Group(0)->values[250]);
  EXPECT_EQ(warm->Data->DataPts->Group(0)->SF, 1000);
  EXPECT_EQ(plain->Data->EmbData->GetCount(), 0);
  // The window closed with the sections written back.
  std::ifstream ini(dir.File("Termo.ini"));
  std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("secA=1"), std::string::npos) << text;
}

TEST_F(ProfileCommand, ASingleTraceWithoutAReferenceShowsNothing) {
  TTrc* only = Open(ProfileTrace("/data/only.sor", false));
  bool shown = false;
  Window->RunDialog = [&](QDialog&) {
    shown = true;
    return 1;
  };
  Run(427);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(Main.Calls.empty());  // the instrument is not asked either
  EXPECT_EQ(only->Data->EmbData->GetCount(), 0);
  EXPECT_FALSE(Window->Modified);
}

// ---- batch add command -----------------------------------------------------------------

// Answers the fibre data dialog: texts typed, then OK; or Cancel.
std::function<int(QDialog&)> AnswerAddData(std::vector<QString> texts, bool ok, int* shown, int* fields) {
  return [=](QDialog& dialog) {
    auto* form = dynamic_cast<TfrmAddData*>(&dialog);
    if (!form) return 0;
    ++*shown;
    *fields = static_cast<int>(form->Edits.size());
    for (size_t i = 0; i < texts.size() && i < form->Edits.size(); ++i) form->Edits[i]->setText(texts[i]);
    if (ok)
      form->btnOkClick();
    else
      form->reject();
    return form->result();
  };
}

TEST_F(TCommandsFixture, BatchAddCommandFollowsTheAddMode) {
  const std::vector<QString> typed = {"7", QString::fromUtf8("красный"), "G.652", "blue"};
  struct Case {
    int mode;
    bool ok;            // the answer to the fibre data dialog (1105)
    int dialogs;        // times it is shown
    int adds;           // entries added
    bool withTexts;     // the add carries texts
    bool batchAdded;    // the window is marked as added
  } cases[] = {
      {1103, true, 0, 0, false, false},
      {1104, true, 0, 1, false, true},
      {1105, true, 1, 1, true, true},
      {1105, false, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.ok ? " ok" : " cancel"));
    Window = std::make_unique<TfrmChild>(Main);
    Window->resize(671, 456);
    Window->show();
    Main.BatchAdds.clear();
    Main.Prefs.Add2BatchMode = 1104;  // no automatic add while the trace arrives
    TTrc* trc = Open(StepTrace());
    Main.Prefs.Add2BatchMode = c.mode;
    int shown = 0, fields = 0;
    Window->RunDialog = AnswerAddData(typed, c.ok, &shown, &fields);
    Run(1102);
    EXPECT_EQ(shown, c.dialogs);
    if (c.dialogs) { EXPECT_EQ(fields, 4); }
    ASSERT_EQ(static_cast<int>(Main.BatchAdds.size()), c.adds);
    if (c.adds) {
      EXPECT_EQ(Main.BatchAdds[0].Trace, trc);
      EXPECT_EQ(Main.BatchAdds[0].WithTexts, c.withTexts);
      if (c.withTexts) {
        const std::vector<std::string>& texts = Main.BatchAdds[0].Texts;
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0], "7");
        EXPECT_EQ(texts[1], "\xEA\xF0\xE0\xF1\xED\xFB\xE9");  // code page 1251, as batch files hold it
        EXPECT_EQ(texts[2], "G.652");
        EXPECT_EQ(texts[3], "blue");
      }
    }
    EXPECT_EQ(Window->BatchAdded, c.batchAdded);
  }
}

TEST_F(TCommandsFixture, BatchAddCommandTakesTheActiveTrace) {
  Open(StepTrace());
  TTrc* second = AddCompared("/data/second.sor");
  List().Active = 1;
  Run(1102);
  ASSERT_EQ(Main.BatchAdds.size(), 1u);
  EXPECT_EQ(Main.BatchAdds[0].Trace, second);
}

// ---- automatic add (1103) --------------------------------------------------------------

TEST_F(TCommandsFixture, AutomaticAddWaitsForATraceWithPointsAndAddsOnce) {
  Main.Prefs.Add2BatchMode = 1103;
  // A window made for a measurement receives an empty trace: nothing to add yet.
  TTrc* empty = Open(std::make_unique<TTrc>("/data/meas01.sor"));
  EXPECT_TRUE(Main.BatchAdds.empty());
  EXPECT_FALSE(Window->BatchAdded);
  // The buffer pasted into the empty window is the trace it receives.
  auto source = StepTrace("/data/source.sor");
  Main.BufferDoc.Assign(*source);
  Run(502);
  ASSERT_EQ(Main.BatchAdds.size(), 1u);
  EXPECT_EQ(Main.BatchAdds[0].Trace, empty);
  EXPECT_FALSE(Main.BatchAdds[0].WithTexts);
  EXPECT_TRUE(Window->BatchAdded);
  // Once per window: further traces and refits add nothing.
  AddCompared("/data/more.sor");
  Window->FitView(true);
  EXPECT_EQ(Main.BatchAdds.size(), 1u);
}

TEST_F(TCommandsFixture, AutomaticAddTakesAMeasuredTraceWhenItsPassHasEnded) {
  Main.Prefs.Add2BatchMode = 1103;
  auto live = StepTrace("/data/meas02.sor");
  live->Data->live.state = 1;  // a measurement is filling it
  TTrc* trc = Open(std::move(live));
  Window->FitView(false);  // a new data set of the pass
  EXPECT_TRUE(Main.BatchAdds.empty());
  trc->Data->live.state = 0;  // the pass has ended
  Window->FitView(false);
  ASSERT_EQ(Main.BatchAdds.size(), 1u);
  EXPECT_EQ(Main.BatchAdds[0].Trace, trc);
}

TEST_F(TCommandsFixture, AutomaticAddAddsAnOpenedTraceAtOnce) {
  Main.Prefs.Add2BatchMode = 1103;
  TTrc* trc = Open(StepTrace());
  ASSERT_EQ(Main.BatchAdds.size(), 1u);
  EXPECT_EQ(Main.BatchAdds[0].Trace, trc);
  // The command adds nothing in this mode.
  Run(1102);
  EXPECT_EQ(Main.BatchAdds.size(), 1u);
}

}  // namespace
