// Event annotations: the collision rule, the placement of labels (kept, reduced to the
// marker, left out), the items built from a trace, their texts, and the painted result.
#include <gtest/gtest.h>

#include "DrawFixture.h"
#include <cmath>

#include "core/config/TLenUnit.h"
#include "view/TTrcEventInfoDraw.h"

using namespace draw_test;

namespace {

// A plot of 800 x 400 pixels showing 0..10 km and 0..-40 dB: 0.008 pixels per position
// and 0.01 per value.
const TRect kClient{0, 0, 800, 400};
const TRect kRange{0, -40000, 100000, 0};

TEventInfoItem Item(TEventInfoKind kind, int32_t position, int32_t level) {
  TEventInfoItem item;
  item.Kind = kind;
  item.Position = position;
  item.Level = level;
  return item;
}

std::vector<TEventInfoShow> Layout(std::vector<TEventInfoItem>& items) {
  return LayoutEventInfo(items, kClient, kRange, 0, kRange);
}

// Time (100 ps units) of a distance on the draw_test traces.
int32_t TimeOf(const TSorData& d, double km) { return TruncToInt(d.DistanceToTime(km) + 0.5); }

}  // namespace

TEST(EventInfo, CollisionTable) {
  // Two boxes at one place: every pair of kinds collides except the two kinds of section.
  const bool expected[4][4] = {
      {true, true, true, true},
      {true, true, true, false},
      {true, true, true, true},
      {true, false, true, true},
  };
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      TEventInfoItem p = Item(TEventInfoKind(a), 0, 0), q = Item(TEventInfoKind(b), 0, 0);
      p.X = q.X = 100;
      p.Y = q.Y = 50;
      EXPECT_EQ(EventInfoCollide(p, q), expected[a][b]) << a << "," << b;
    }
  // Boxes that only touch do not collide; one pixel further in they do.
  TEventInfoItem p = Item(eikEvent, 0, 0), q = Item(eikEvent, 0, 0);
  p.X = 100;
  q.X = 160;  // half-widths 30 + 30
  EXPECT_FALSE(EventInfoCollide(p, q));
  q.X = 159;
  EXPECT_TRUE(EventInfoCollide(p, q));
  q.X = 100;
  q.Y = 20;  // boxes 20 high
  EXPECT_FALSE(EventInfoCollide(p, q));
  q.Y = 19;
  EXPECT_TRUE(EventInfoCollide(p, q));
}

TEST(EventInfo, HalfWidthsByKind) {
  EXPECT_EQ(EventInfoHalfWidth(eikEvent), 30);
  EXPECT_EQ(EventInfoHalfWidth(eikEventSection), 40);
  EXPECT_EQ(EventInfoHalfWidth(eikMakerEdge), 8);
  EXPECT_EQ(EventInfoHalfWidth(eikMakerSection), 40);
}

TEST(EventInfo, TheFirstOfOverlappingEventsKeepsItsLabels) {
  std::vector<TEventInfoItem> items = {Item(eikEvent, 50000, -10000), Item(eikEvent, 51000, -10500),
                                       Item(eikEvent, 60000, -10000)};
  const auto show = Layout(items);
  EXPECT_EQ(items[0].X, 400);
  EXPECT_EQ(items[0].Y, 100);
  EXPECT_EQ(show, (std::vector<TEventInfoShow>{eisMarkerAndLabels, eisMarkerOnly, eisMarkerAndLabels}));
  EXPECT_TRUE(items[0].Visible);
  EXPECT_FALSE(items[1].Visible);
  EXPECT_TRUE(items[2].Visible);
}

TEST(EventInfo, AnInvisibleItemDoesNotHideLaterOnes) {
  // Item 1 collides with 0 and loses its labels; item 2 overlaps only item 1, so it keeps them.
  std::vector<TEventInfoItem> items = {Item(eikEvent, 50000, -10000), Item(eikEvent, 56000, -10000),
                                       Item(eikEvent, 62000, -10000)};
  const auto show = Layout(items);
  EXPECT_EQ(show, (std::vector<TEventInfoShow>{eisMarkerAndLabels, eisMarkerOnly, eisMarkerAndLabels}));
}

TEST(EventInfo, SectionsOfBothKindsAtOnePlaceAreBothLabelled) {
  std::vector<TEventInfoItem> items = {Item(eikEventSection, 30000, -8000), Item(eikMakerSection, 30000, -8000),
                                       Item(eikEventSection, 30500, -8000)};
  const auto show = Layout(items);
  EXPECT_EQ(show, (std::vector<TEventInfoShow>{eisMarkerAndLabels, eisMarkerAndLabels, eisMarkerOnly}));
}

TEST(EventInfo, ItemsAtTheEdgesLoseTheirLabelsOrEverything) {
  std::vector<TEventInfoItem> items = {
      Item(eikEvent, 2000, -10000),     // x = 16: marker inside, label box crosses the left side
      Item(eikEvent, 99000, -10000),    // x = 792: crosses the right side
      Item(eikEvent, -1000, -10000),    // x < 0: outside
      Item(eikEvent, 50000, -45000),    // below the plot
      Item(eikMakerEdge, 1000, -10000)  // x = 8: a narrow edge box still fits
  };
  const auto show = Layout(items);
  EXPECT_EQ(show, (std::vector<TEventInfoShow>{eisMarkerOnly, eisMarkerOnly, eisNothing, eisNothing,
                                               eisMarkerAndLabels}));
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(items[k].Visible) << k;
}

TEST(EventInfo, ShiftAndWindowMoveTheItems) {
  std::vector<TEventInfoItem> items = {Item(eikEvent, 50000, -10000)};
  // Window 2.5..7.5 km and -30..-10 dB of the range 0..-40 dB, trace shifted down by 2 dB.
  const TRect border{25000, -30000, 75000, -10000};
  LayoutEventInfo(items, kClient, kRange, 2000, border);
  EXPECT_EQ(items[0].X, 400);                                 // (50000 - 25000) * 800 / 50000
  EXPECT_EQ(items[0].Y, TruncToInt((2000 + 10000 - 10000) * 0.02 + 0.5));  // 40
}

TEST(EventInfo, BuildsEventsEdgesAndSectionsInPriorityOrder) {
  auto trc = MakeTrc(4000, [](int32_t i) { return 3000 + i * 2; });
  TSorData& d = *trc->Data;
  auto add = [&](double km, const char* code, int16_t loss, int32_t reflectance, int16_t aci) {
    auto* e = new TSorBlockKeyEvents1E();
    e->EPT = TimeOf(d, km);
    e->EC = code;
    e->EL = loss;
    e->ER = reflectance;
    e->ACI = aci;
    d.KeyEvents->events.Add(e);
    d.KeyEvents->TNKE = int16_t(d.KeyEvents->events.Count());
  };
  add(0, "1F9999", 0, -40000, 0);
  add(2, "0F9999", 120, -50000, 210);  // non-reflective: its reflectance is not shown
  add(4, "2F9999", 300, -20000, 190);  // saturated
  add(6, "1E9999", 0, -14000, 200);    // end
  auto* m = new TSorBlockXKMEvents1E();
  m->ML[0] = TimeOf(d, 1);
  m->ML[1] = TimeOf(d, 3);
  m->EL = 500;
  d.XKMEvents->events.Add(m);
  d.XKMEvents->TNE = 1;

  TTrcEventInfoDraw info;
  info.Build(trc.get());
  std::vector<TEventInfoKind> kinds;
  for (const auto& item : info.Items) kinds.push_back(item.Kind);
  EXPECT_EQ(kinds, (std::vector<TEventInfoKind>{eikEvent, eikEvent, eikEvent, eikMakerEdge, eikMakerEdge,
                                                eikEventSection, eikEventSection, eikEventSection,
                                                eikMakerSection}));
  const auto& items = info.Items;
  EXPECT_NEAR(items[0].Distance, 2, 1e-4);
  EXPECT_EQ(items[0].Position, TruncToInt(d.TimeToDistance(TimeOf(d, 2)) * 10000));
  EXPECT_EQ(items[0].Level, TruncToInt(d.GetLevelAtTime(TimeOf(d, 2), 1) * 1000));
  EXPECT_DOUBLE_EQ(items[0].Value, 0.12);
  EXPECT_EQ(items[0].Reflectance, 0);
  EXPECT_TRUE(items[1].Saturated);
  EXPECT_DOUBLE_EQ(items[1].Reflectance, -20);
  EXPECT_TRUE(items[2].End);
  EXPECT_FALSE(items[1].End);
  EXPECT_TRUE(items[3].Begin);
  EXPECT_FALSE(items[4].Begin);
  // Key sections in the middle of their neighbours, with the attenuation before the event.
  EXPECT_NEAR(items[5].Position, 10000, 1);
  EXPECT_DOUBLE_EQ(items[5].Value, 0.21);
  EXPECT_NEAR(items[7].Position, 50000, 1);
  // The maker's section: 0.5 dB over 2 km.
  EXPECT_NEAR(items[8].Position, 20000, 1);
  EXPECT_NEAR(items[8].Value, 0.25, 1e-6);

  // Texts: numbers from the unit object, the end event's loss left out when painted.
  EXPECT_EQ(TTrcEventInfoDraw::LossText(items[0]), "0.120");
  EXPECT_EQ(TTrcEventInfoDraw::ReflectanceText(items[1]), ">-20.000");
  EXPECT_EQ(TTrcEventInfoDraw::AttenuationText(items[5]), "0.210 dB/km");

  // A trace without key events gives no items, not even maker's ones.
  d.KeyEvents->events.Clear();
  d.KeyEvents->TNKE = 0;
  info.Build(trc.get());
  EXPECT_TRUE(info.Items.empty());
}

// With a user offset the trace starts in the launch cable, before 0: an event's mark stands at
// its distance on the trace drawn there, at the level of the trace's point at that distance.
TEST(EventInfo, AnEventsMarkSitsOnTheTraceWithAUserOffset) {
  // Levels fall 0.002 dB a point and step down by 5 dB from point 2000 on.
  auto trc = MakeTrc(4000, [](int32_t i) { return 3000 + i * 2 + (i >= 2000 ? 5000 : 0); });
  TSorData& d = *trc->Data;
  d.GenParams->UO = 100 * 200;  // 100 points of launch cable
  for (int32_t point : {0, 2000}) {
    auto* e = new TSorBlockKeyEvents1E();
    e->EPT = SorTrunc(d.PointToTime(point));
    d.KeyEvents->events.Add(e);
  }
  d.KeyEvents->TNKE = 2;
  EXPECT_EQ(d.KeyEvents->events.Get(1)->EPT, (2000 - 100) * 200);
  TTrcEventInfoDraw info;
  info.Build(trc.get());
  ASSERT_FALSE(info.Items.empty());
  const TEventInfoItem& mark = info.Items[0];
  ASSERT_EQ(mark.Kind, eikEvent);
  EXPECT_EQ(mark.Position, TruncToInt(d.PointToDistance(2000) * 10000));
  EXPECT_NEAR(d.DistanceToPoint(mark.Distance), 2000, 1e-6);
  EXPECT_EQ(mark.Level, -12000);  // point 2000: 3000 + 4000 + 5000 thousandths down
}

TEST(EventInfo, AMakerSectionOfNoLengthHasNoAttenuation) {
  auto trc = MakeTrc(4000, [](int32_t i) { return 3000 + i * 2; });
  TSorData& d = *trc->Data;
  auto* launch = new TSorBlockKeyEvents1E();
  launch->EC = "1F9999";
  d.KeyEvents->events.Add(launch);
  d.KeyEvents->TNKE = 1;
  auto* m = new TSorBlockXKMEvents1E();
  m->ML[0] = m->ML[1] = TimeOf(d, 3);
  m->EL = 500;
  d.XKMEvents->events.Add(m);
  d.XKMEvents->TNE = 1;
  TTrcEventInfoDraw info;
  info.Build(trc.get());
  ASSERT_EQ(info.Items.size(), 3u);
  const TEventInfoItem& section = info.Items[2];
  EXPECT_EQ(section.Kind, eikMakerSection);
  EXPECT_FALSE(section.HasValue);
  EXPECT_TRUE(std::isfinite(section.Value));
  EXPECT_EQ(TTrcEventInfoDraw::AttenuationText(section), "");
}

TEST(EventInfo, TheAttenuationLabelNamesTheUnitsOfTheUnitObject) {
  // Unit names come from language files; the label is built as a whole text around them.
  TLenUnit units;
  TLenUnit* saved = g_LenUnit;
  g_LenUnit = &units;
  TEventInfoItem section = Item(eikMakerSection, 0, 0);
  section.Value = 0.1234;
  const QString text = TTrcEventInfoDraw::AttenuationText(section);
  EXPECT_TRUE(text.startsWith("0.123 ")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QString("/") + units.GetNameOf(0))) << text.toStdString();
  g_LenUnit = saved;
}

TEST(EventInfo, PaintDrawsMarkersAndOnlyTheLabelsThatWereKept) {
  QImage image(800, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  TCanvas canvas;
  canvas.SetImage(&image, nullptr);
  canvas.Font.Height = 12;
  TTrcEventInfoDraw info;
  info.Setup(&canvas, 0x0000FF, 0x008000);
  info.Items = {Item(eikEvent, 50000, -10000), Item(eikEvent, 51000, -10000)};
  info.Items[0].Value = info.Items[1].Value = 0.5;
  info.Items[0].Distance = 5;
  info.Items[1].Distance = 5.1;
  info.Paint(kClient, kRange, 0, kRange);
  auto red = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += ColorFromRgb(image.pixel(x, y)) == 0x0000FF;
    return n;
  };
  // Markers of both: the vertical line and the foot.
  EXPECT_EQ(red(400, 90, 401, 110), 20);
  EXPECT_EQ(red(408, 90, 409, 110), 20);
  EXPECT_GE(red(396, 110, 406, 111), 9);
  // The loss label of the first, right-aligned above left of its marker; the distance
  // reads upwards under it (how many of its pixels come out in the pure colour depends on
  // the font the system has). Nothing of the second's labels right of its marker.
  EXPECT_GT(red(340, 70, 397, 88), 0);
  EXPECT_GT(red(380, 116, 396, 180), 0);
  EXPECT_EQ(red(414, 0, 800, 400), 0);  // past the second's foot (x + 5)
}
