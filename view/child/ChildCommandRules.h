#pragma once
// When a trace window command is offered: the enabled and checked state of each command code
// as a plain function of the window's state, so the rules are read (and tested) as a table.
//
// Three rule sets decide. The first holds in every state of the window; while no trace of the
// window is being filled by a running measurement the second and then the third apply after
// it, each overriding only the codes it names. A code no rule names stays disabled.
#include <functional>

#include "view/TTrcBox.h"

struct TCommandState {
  bool HasTraces = false;       // the window holds at least one trace
  bool Live = false;            // some trace of the window is being measured
  bool ActiveLive = false;      // the active trace is being measured
  int ActiveIndex = 0;          // the active trace's index in the list
  bool ActiveCompared = false;  // the active trace is a compared copy
  TTrcRegime Regime = rgNone;
  bool BufferEmpty = true;
  bool ListCanAdd = true;       // the list can take another trace
  bool TemplateEmpty = true;
  bool AnalysisLoaded = false;  // the automatic analysis module is there
  bool TableVisible = false;    // the events table is shown
  bool ActiveSmoothed = false;  // the active trace is shown smoothed
  bool EmbeddedTrace = false;   // the active trace's first embedded item is a trace
  // Whether the plot can carry out a (horizontal, vertical) zoom; null: it cannot.
  std::function<bool(TZoomCommand, TZoomCommand)> CanDoZoom;
};

struct TCommandEnable {
  bool Enabled = false;
  bool Checkable = false;  // the command shows a check state
  bool Checked = false;
};

TCommandEnable CommandEnabled(int code, const TCommandState& state);

// The horizontal and vertical zoom of a zoom code (601..611); (0, 0) for any other code.
struct TZoomPair {
  TZoomCommand Horizontal = 0, Vertical = 0;
};
TZoomPair ZoomOfCode(int code);
// The zoom whose possibility enables a zoom code (the large step stands for both steps of a
// direction); (0, 0) for any other code.
TZoomPair ZoomCheckOfCode(int code);
