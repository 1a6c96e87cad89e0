// The temperature profile window offscreen: the readout, the sections and their lines,
// levelling, Termo.ini written at close, and the trace window's command over three traces.
#include <gtest/gtest.h>

#include <QChartView>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLineSeries>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/sor/TSorData.h"
#include "sim/FibreModel.h"
#include "tests/support/TempDir.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/tsensor/sd_TSensor.h"

namespace {

// A 5 km fibre-model trace at 20 degrees; with bump, its levels are 0.095 dB lower than the
// plain trace's on the points 200..299 (+10 degrees against a plain reference at kdb1).
std::unique_ptr<TTrc> Trace(const char* name, bool bump) {
  TFibreDescription d;
  d.length = 5;
  d.noise = false;
  d.spacingKm = 0.005;
  auto trc = std::make_unique<TTrc>(name);
  BuildFibreTrace(d, *trc->Data);
  trc->Data->XKMParams->TEMP = 29315;  // 20 degrees
  trc->Data->XKMParams->AppendNoiseStep(65535, 1);
  if (bump)
    trc->Data->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) {
      for (size_t i = 200; i < 300; ++i) g.values[i] = static_cast<uint16_t>(g.values[i] + 95);
    });
  return trc;
}

void Embed(TSorData& into, const TSorData& reference) {
  auto* item = new TEmbData1E();
  item->SetTrace(&reference);
  item->SetDescription("SOR");
  into.EmbData->AddItem(item);
}

std::string ReadText(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

struct TSensorTest : ::testing::Test {
  TTempDir dir;
  std::string ini = dir.File("Termo.ini");
  std::unique_ptr<TTrc> plain = Trace("plain.sor", false);
  std::unique_ptr<TTrc> profile = Trace("bump.sor", true);
  void SetUp() override {
    std::ofstream(ini, std::ios::binary) << "[MAIN]\r\nkdb1=0.0095\r\nmaxT=60\r\nminT=0\r\n; keep me\r\n";
    Embed(*profile->Data, *plain->Data);
    ASSERT_EQ(MergeTemperatureProfile(profile->Data, nullptr, 0.05, 0, 0.0095, 0.0135, 0.0095, 0), 1);
  }
  double Km(int point) const { return profile->Data->PointToDistance(point); }
};

}  // namespace

TEST_F(TSensorTest, ReadoutSectionsLevellingAndClose) {
  TfrmTSensor form(nullptr, ini);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Температурный модуль Quorvex"));
  EXPECT_EQ(form.Settings.maxT, 60);
  form.AddSeries(profile->Data, 0);
  // With all sections 0 only the point at distance 0 shows; the marker reads "hidden" at 0.4 km.
  ASSERT_EQ(form.Series[0]->count(), 1);
  EXPECT_EQ(form.Series[0]->at(0).x(), 0);
  EXPECT_EQ(form.edtTemp->text(), "-999.9");
  EXPECT_EQ(form.Series[1]->count(), 2) << "the marker line";

  form.edtSec0->setValue(0.5);
  form.edtSecA->setValue(0.4);
  form.edtSecB->setValue(0.7);
  EXPECT_EQ(form.Series[0]->count(), 1) << "C not set yet";
  form.edtSecC->setValue(1.0);
  ASSERT_GT(form.Series[0]->count(), 0);
  EXPECT_GE(form.Series[0]->at(0).x(), 0.5);
  EXPECT_LE(form.Series[0]->at(form.Series[0]->count() - 1).x(), 2.6 + 1e-9);
  EXPECT_NEAR(form.Series[8]->at(0).x(), 0.9, 1e-9);
  EXPECT_NEAR(form.Series[9]->at(0).x(), 1.6, 1e-9);

  // Readout at the bump (point 250) and beside it.
  form.Marker = Km(250);
  form.UpdateMarker(false);
  EXPECT_EQ(form.edtTemp->text(), "30.0");
  form.Marker = Km(150);
  form.UpdateMarker(false);
  EXPECT_EQ(form.edtTemp->text(), "20.0");
  form.Marker = 40;  // beyond the profile: nothing to read
  form.UpdateMarker(false);
  EXPECT_EQ(form.edtTemp->text(), "");
  form.Marker = 1.0;
  form.UpdateMarker(false);
  EXPECT_EQ(form.edtLength->text(), "1.0000");

  form.cbxFlatLevels->setChecked(true);
  EXPECT_NEAR(form.Sections.MeanA, 20, 0.02);
  {
    // The profile is drawn in its series' colour.
    const QImage picture = form.grab().toImage();
    const QColor line = form.Series[0]->pen().color();
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor p = picture.pixelColor(x, y);
        drawn += std::abs(p.red() - line.red()) < 30 && std::abs(p.green() - line.green()) < 30 &&
                 std::abs(p.blue() - line.blue()) < 30;
      }
    EXPECT_GT(drawn, 50);
    TTempDir dir;
    EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("tsensor.png"))));
  }

  // Dragging the marker: a press on its line, a move, a release.
  form.resize(775, 509);
  int at = form.MarkerPixel();
  form.ChartTrcMouseDown(at + 2);
  ASSERT_TRUE(form.Dragging);
  form.ChartTrcMouseMove(at + 60);
  form.ChartTrcMouseUp();
  EXPECT_FALSE(form.Dragging);
  EXPECT_GT(form.Marker, 1.0);
  form.ChartTrcMouseDown(at - 100);  // far from the line: no drag
  EXPECT_FALSE(form.Dragging);

  form.done(1);
  std::string saved = ReadText(ini);
  EXPECT_NE(saved.find("kdb1=0.0095\r\nmaxT=60\r\nminT=0\r\n; keep me\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("secA=0.4\r\nsecB=0.7\r\nsecC=1\r\nsec0=0.5\r\n"), std::string::npos) << saved;
}

TEST_F(TSensorTest, CommandOverThreeTracesTakesTheOtherTraceAsReference) {
  std::ofstream(ini, std::ios::binary) << "[MAIN]\r\nk_corr=0\r\nsec0=0\r\nsecA=1\r\nsecB=1\r\nsecC=1\r\n";
  TTrcList list;
  auto t0 = Trace("t0.sor", true);
  auto t1 = Trace("t1.sor", false);
  auto t2 = Trace("t2.sor", false);
  Embed(*t1->Data, *plain->Data);  // trace 1 carries a reference
  list.Add(t0.release());
  list.Add(t1.release());
  list.Add(t2.release());
  list.Active = 0;
  int asked = 0;
  int shown = 0;
  bool ok = RunTemperatureProfile(nullptr, list, ini, [&](int& value) { asked = value; }, [&](TfrmTSensor& form) {
    ++shown;
    form.FormShow();
    EXPECT_GT(form.Series[0]->count(), 0) << "the active trace's profile";
    EXPECT_GT(form.Series[2]->count(), 0) << "trace 1's profile";
    EXPECT_EQ(form.Series[3]->count(), 0) << "trace 2 has no reference";
    form.Marker = form.Profile->PointToDistance(250);
    form.UpdateMarker(false);
    // Trace 0 against trace 1 (a plain trace): the bump reads 10 degrees warmer.
    EXPECT_EQ(form.edtTemp->text(), "30.0");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(asked, 240);
  // Trace 0 now embeds a copy of trace 1 without trace 1's own items; the traces keep their points.
  const TSorData* ref = EmbeddedReference(list.GetSorData(0));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->EmbData->GetCount(), 0);
  EXPECT_EQ(list.GetSorData(0)->DataPts->Group(0)->SF, 1000);
  EXPECT_EQ(list.GetSorData(1)->DataPts->Group(0)->SF, 1000);
}

TEST_F(TSensorTest, SingleTraceWithoutReferenceShowsNothing) {
  TTrcList list;
  list.Add(Trace("only.sor", false).release());
  bool asked = false, shown = false;
  EXPECT_FALSE(RunTemperatureProfile(nullptr, list, ini, [&](int&) { asked = true; }, [&](TfrmTSensor&) { shown = true; }));
  EXPECT_FALSE(asked);
  EXPECT_FALSE(shown);
}

// A coefficient of 0 makes the merge refuse: the trace still holds levels, and no series
// shows them as temperatures.
TEST_F(TSensorTest, ARefusedMergePlotsNothing) {
  std::ofstream(ini, std::ios::binary) << "[MAIN]\r\nkdb1=0\r\nsec0=0\r\nsecA=1\r\nsecB=1\r\nsecC=1\r\n";
  TTrcList list;
  auto t0 = Trace("t0.sor", true);
  auto t1 = Trace("t1.sor", false);
  Embed(*t1->Data, *plain->Data);
  list.Add(t0.release());
  list.Add(t1.release());
  list.Active = 0;
  int shown = 0;
  EXPECT_TRUE(RunTemperatureProfile(nullptr, list, ini, nullptr, [&](TfrmTSensor& form) {
    ++shown;
    form.FormShow();
    EXPECT_EQ(form.Series[0]->count(), 0) << "the active trace's levels";
    EXPECT_EQ(form.Series[2]->count(), 0) << "trace 1's levels";
  }));
  EXPECT_EQ(shown, 1);
}
