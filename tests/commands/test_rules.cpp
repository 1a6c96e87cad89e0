// The enable rules of the trace window's commands as tables: a window state in, the codes
// that are enabled (and checked) out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "view/child/ChildCommandRules.h"

namespace {

// Every code the main window forwards, and a few it never sends.
const std::vector<int> kCodes = {102,  103,  104,  105,  107,  108,  110,  401,  402,  403,  404,  405,  406,
                                 407,  408,  409,  410,  411,  412,  413,  414,  420,  421,  422,  423,  424,
                                 425,  426,  427,  428,  501,  502,  503,  504,  505,  506,  507,  512,  513,
                                 514,  515,  516,  601,  602,  603,  604,  605,  606,  607,  608,  609,  610,
                                 611,  612,  699,  1005, 1010, 1020, 1025, 1026, 1027, 1031, 1034, 1036, 1102,
                                 2000, 2001, 999,  0};

const std::set<int> kZoom = {601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611};

std::set<int> Join(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A window with one trace of its own, nothing measured, in the length regime, with an empty
// buffer and template, no analysis module, and a plot that can zoom every way.
TCommandState Plain() {
  TCommandState s;
  s.HasTraces = true;
  s.Regime = rgLength;
  s.CanDoZoom = [](TZoomCommand, TZoomCommand) { return true; };
  return s;
}

const std::set<int> kPlainOn = Join(
    {102, 103, 105, 107, 108, 110, 401, 402, 403, 404, 405, 406, 407, 408, 410, 411, 412, 413, 414, 421, 422,
     423, 424, 425, 426, 427, 428, 501, 504, 512, 514, 516, 1102},
    kZoom);

struct Case {
  const char* name;
  TCommandState state;
  std::set<int> enabled;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"plain", Plain(), kPlainOn});

  TCommandState none = Plain();
  none.HasTraces = false;
  none.BufferEmpty = false;
  none.TemplateEmpty = false;
  cases.push_back({"no traces", none, {}});

  // While a measurement fills trace 0 only the rules of every state hold.
  TCommandState live = Plain();
  live.Live = live.ActiveLive = true;
  live.BufferEmpty = false;
  live.TemplateEmpty = false;
  cases.push_back({"live", live, Join({401, 402, 403, 404, 406, 421, 422, 423, 424, 425, 427, 502, 506}, kZoom)});

  // A compared trace is active and another trace is being measured: it may be smoothed,
  // deleted and shifted.
  TCommandState liveOther = live;
  liveOther.ActiveLive = false;
  liveOther.ActiveIndex = 1;
  liveOther.ActiveCompared = true;
  cases.push_back({"live, other trace active", liveOther,
                   Join({401, 402, 403, 404, 406, 414, 421, 422, 423, 424, 425, 427, 428, 502, 503, 506, 507}, kZoom)});

  // The trace a measurement is filling is never deleted from under it.
  TCommandState liveCompared = liveOther;
  liveCompared.ActiveLive = true;
  cases.push_back({"live compared active", liveCompared,
                   Join({401, 402, 403, 404, 406, 421, 422, 423, 424, 425, 427, 502, 506, 507}, kZoom)});

  // A compared trace active: it may be deleted and shifted but is not saved from here.
  TCommandState compared = Plain();
  compared.ActiveIndex = 1;
  compared.ActiveCompared = true;
  std::set<int> comparedOn = Join(kPlainOn, {503, 507});
  comparedOn.erase(103);
  comparedOn.erase(105);
  cases.push_back({"compared active", compared, comparedOn});

  // A trace of the window's own at index 1 (a linked set) is saved, shifted, never deleted.
  TCommandState ownSecond = Plain();
  ownSecond.ActiveIndex = 1;
  cases.push_back({"own second trace", ownSecond, Join(kPlainOn, {507})});

  TCommandState filled = Plain();
  filled.BufferEmpty = false;
  filled.TemplateEmpty = false;
  filled.AnalysisLoaded = true;
  filled.EmbeddedTrace = true;
  cases.push_back({"buffer, template, analysis, embedded", filled, Join(kPlainOn, {409, 502, 505, 506, 513, 515})});

  TCommandState full = filled;
  full.ListCanAdd = false;
  std::set<int> fullOn = Join(kPlainOn, {409, 505, 506, 513, 515});
  cases.push_back({"list full", full, fullOn});

  for (TTrcRegime regime : {rgDeadZone, rgORL}) {
    TCommandState s = Plain();
    s.Regime = regime;
    std::set<int> on = kPlainOn;
    on.erase(407);
    cases.push_back({regime == rgORL ? "ORL regime" : "dead-zone regime", s, on});
  }

  TCommandState noZoom = Plain();
  noZoom.CanDoZoom = nullptr;
  std::set<int> noZoomOn = kPlainOn;
  for (int z : kZoom) noZoomOn.erase(z);
  cases.push_back({"plot cannot zoom", noZoom, noZoomOn});
  return cases;
}

TEST(CommandRules, EnabledCodesOfEachWindowState) {
  for (const Case& c : Cases()) {
    for (int code : kCodes) {
      const bool expected = c.enabled.count(code) > 0;
      EXPECT_EQ(CommandEnabled(code, c.state).Enabled, expected) << c.name << ": code " << code;
    }
  }
}

TEST(CommandRules, CheckedStates) {
  struct Check {
    TTrcRegime regime;
    int checked;  // the one regime code checked
  } checks[] = {{rgLength, 401}, {rgApprox, 402}, {rgDamping, 403}, {rgReflection, 404}, {rgORL, 413}, {rgDeadZone, 0}};
  for (const Check& c : checks) {
    TCommandState s = Plain();
    s.Regime = c.regime;
    for (int code : {401, 402, 403, 404, 413}) {
      const TCommandEnable e = CommandEnabled(code, s);
      EXPECT_TRUE(e.Checkable) << code;
      EXPECT_EQ(e.Checked, code == c.checked) << "regime " << c.regime << " code " << code;
    }
  }
  TCommandState s = Plain();
  EXPECT_FALSE(CommandEnabled(410, s).Checked);
  EXPECT_FALSE(CommandEnabled(414, s).Checked);
  s.TableVisible = true;
  s.ActiveSmoothed = true;
  EXPECT_TRUE(CommandEnabled(410, s).Checked);
  EXPECT_TRUE(CommandEnabled(414, s).Checked);
  EXPECT_FALSE(CommandEnabled(501, s).Checkable);
}

// Each zoom code asks the plot about its own zoom; the small steps ask as the large ones.
TEST(CommandRules, ZoomCodesAskThePlotForTheirZoom) {
  const int asked[11][2] = {{2, 0}, {2, 0}, {5, 0}, {5, 0}, {1, 0}, {0, 2}, {0, 2}, {0, 5}, {0, 5}, {0, 1}, {1, 1}};
  const int zoom[11][2] = {{3, 0}, {2, 0}, {4, 0}, {5, 0}, {1, 0}, {0, 3}, {0, 2}, {0, 4}, {0, 5}, {0, 1}, {1, 1}};
  for (int i = 0; i < 11; ++i) {
    const int code = 601 + i;
    TCommandState s = Plain();
    std::vector<std::pair<int, int>> calls;
    s.CanDoZoom = [&calls](TZoomCommand h, TZoomCommand v) {
      calls.emplace_back(h, v);
      return h == 2 || v == 2;  // only the "in" zooms are possible
    };
    const bool on = CommandEnabled(code, s).Enabled;
    ASSERT_EQ(calls.size(), 1u) << code;
    EXPECT_EQ(calls[0].first, asked[i][0]) << code;
    EXPECT_EQ(calls[0].second, asked[i][1]) << code;
    EXPECT_EQ(on, asked[i][0] == 2 || asked[i][1] == 2) << code;
    EXPECT_EQ(ZoomOfCode(code).Horizontal, zoom[i][0]) << code;
    EXPECT_EQ(ZoomOfCode(code).Vertical, zoom[i][1]) << code;
  }
  EXPECT_EQ(ZoomOfCode(612).Horizontal, 0);
  EXPECT_EQ(ZoomOfCode(612).Vertical, 0);
}

}  // namespace
