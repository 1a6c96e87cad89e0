/*
 * Decides from a snapshot of a trace window's state whether a command code is enabled, and whether
 * it carries a check mark and is ticked. CommandEnabled settles the check mark first, then asks
 * RuleA, and RuleB and RuleC only while the window is not live. Each rule set returns false for a
 * code it does not name, so a code named by no set keeps the default. The two zoom tables
 * translate codes 601 to 611 into a horizontal and a vertical step.
 */
#include "view/child/ChildCommandRules.h"

namespace {

// regime is written only when the code is one of these five.
bool RegimeCode(int code, TTrcRegime& regime) {
  switch (code) {
    case 401: regime = rgLength; return true;
    case 402: regime = rgApprox; return true;
    case 403: regime = rgDamping; return true;
    case 404: regime = rgReflection; return true;
    case 413: regime = rgORL; return true;
    default: return false;
  }
}

// A compared trace other than trace 0 is not saved from this window.
bool ActiveIsOwn(const TCommandState& s) { return !(s.ActiveCompared && s.ActiveIndex != 0); }

// The rules that hold in every state; false when the set does not name the code.
bool RuleA(int code, const TCommandState& s, bool& on) {
  switch (code) {
    case 401: case 402: case 403: case 404:
    case 406: case 421: case 422: case 423: case 424: case 425: case 427:
      on = true;
      return true;
    // Smoothing rewrites the points: never on a trace a measurement is writing.
    case 414: case 428: on = !s.ActiveLive; return true;
    case 502: on = !s.BufferEmpty && s.ListCanAdd; return true;
    // A trace being measured is never removed from under the measurement.
    case 503: on = s.ActiveCompared && s.ActiveIndex != 0 && !s.ActiveLive; return true;
    case 506: on = !s.TemplateEmpty; return true;
    case 507: on = s.ActiveIndex != 0; return true;
    default: break;
  }
  if (code >= 601 && code <= 611) {
    const TZoomPair z = ZoomCheckOfCode(code);
    // An unset CanDoZoom disables the zoom commands instead of being called.
    on = s.CanDoZoom && s.CanDoZoom(z.Horizontal, z.Vertical);
    return true;
  }
  return false;
}

// The rules of a window no measurement is filling.
bool RuleB(int code, const TCommandState& s, bool& on) {
  switch (code) {
    // Codes named only here or in RuleC, such as 413, are not enabled while the window is live,
    // though 413 can still show its tick.
    case 102: case 107: case 108: case 110: case 405: case 410: case 412: case 413: case 426:
    case 501: case 504: case 512: case 514: case 516: case 1102:
      on = true;
      return true;
    case 103: case 105: on = ActiveIsOwn(s); return true;
    case 502: on = !s.BufferEmpty && s.ListCanAdd; return true;
    case 503: on = s.ActiveCompared && s.ActiveIndex != 0; return true;
    case 505: case 506: on = !s.TemplateEmpty; return true;
    case 507: on = s.ActiveIndex != 0; return true;
    case 513: case 515: on = s.EmbeddedTrace; return true;
    default: return false;
  }
}

// The event commands.
bool RuleC(int code, const TCommandState& s, bool& on) {
  switch (code) {
    case 407: on = s.Regime != rgDeadZone && s.Regime != rgORL; return true;
    case 408: case 411: on = true; return true;
    case 409: on = s.AnalysisLoaded; return true;
    default: return false;
  }
}

}  // namespace

TZoomPair ZoomOfCode(int code) {
  static constexpr TZoomPair kZoom[] = {{3, 0}, {2, 0}, {4, 0}, {5, 0}, {1, 0}, {0, 3},
                                        {0, 2}, {0, 4}, {0, 5}, {0, 1}, {1, 1}};
  // The table is indexed by code - 601, so anything outside its 11 entries must stop here; 608
  // picks entry 7, {0, 4}.
  if (code < 601 || code > 611) return {};
  return kZoom[code - 601];
}

TZoomPair ZoomCheckOfCode(int code) {
  // Differs from kZoom in four places: step 3 is tested as 2 and step 4 as 5, in both directions.
  // Code 601 zooms by {3, 0} but is enabled when {2, 0} is possible. Keep both tables in the same
  // order.
  static constexpr TZoomPair kCheck[] = {{2, 0}, {2, 0}, {5, 0}, {5, 0}, {1, 0}, {0, 2},
                                         {0, 2}, {0, 5}, {0, 5}, {0, 1}, {1, 1}};
  if (code < 601 || code > 611) return {};
  return kCheck[code - 601];
}

TCommandEnable CommandEnabled(int code, const TCommandState& s) {
  TCommandEnable result;
  TTrcRegime regime = rgNone;
  if (RegimeCode(code, regime)) {
    result.Checkable = true;
    result.Checked = s.Regime == regime;
  } else if (code == 410) {
    result.Checkable = true;
    result.Checked = s.TableVisible;
  } else if (code == 414 || code == 428) {
    result.Checkable = code == 414;
    result.Checked = code == 414 && s.ActiveSmoothed;
  }
  // Without traces the check mark settled above is still returned; only the rules for Enabled are
  // skipped.
  if (!s.HasTraces) return result;
  bool on = false;
  // on counts only when the set names the code. A later set replaces an earlier answer, so 503
  // follows RuleA in a live window and RuleB otherwise.
  if (RuleA(code, s, on)) result.Enabled = on;
  if (!s.Live) {
    if (RuleB(code, s, on)) result.Enabled = on;
    if (RuleC(code, s, on)) result.Enabled = on;
  }
  return result;
}
