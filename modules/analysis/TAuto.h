#pragma once
// The analysis of one trace: created for one service call of the analysis module, it holds
// the run's working trace, the quantities derived from it (noise floor, receiver recovery,
// window lengths), the thresholds, the segments found and the run's result values.
//
// This file declares the window statistics, level scans, the two-window detector and the
// loss estimate the event search is built from. Units: an index is a data point number; a
// position is trace time in 100 ps of one-way travel, user offset UO taken off; a distance is
// km; a level is dB (negative, higher is stronger; -65.5 outside the data). mean(i, n) is the
// dB mean of the n points from i, the linear mean the same taken on the linear scale of the
// XKMParams block (used near the noise, where a mean of dB values is biased low). Integer
// divisions truncate toward zero.
#include <cstdint>
#include <vector>

#include "core/sor/TSorData.h"
#include "core/text/TString.h"
#include "core/config/TTH.h"
#include "modules/analysis/TEventLine.h"

class TSorData;

// A loss the scatter of a fitted line lets one see, and the line's slope (dB per point).
struct TLineLoss {
  double loss = 0;
  double slope = 0;
};

class TAuto {
public:
  TAuto();
  ~TAuto();
  TAuto(const TAuto&) = delete;
  TAuto& operator=(const TAuto&) = delete;

  // ---- points, positions, distances ----
  double Level(int64_t i) const;     // -65.5 outside the data and without a trace
  double Position(int64_t i) const;  // position of index i
  double Distance(int64_t i) const;  // distance of index i
  int32_t IndexOfPosition(double position) const;  // truncated
  int32_t IndexOfDistance(double km) const;        // truncated
  // The points the scans walk: the point count N, cut to the points the trace really holds
  // (a file may announce more than it carries).
  int32_t PointsHeld() const;

  // ---- window statistics ----
  double MeanLevel(int32_t i, int32_t n, int linear = 0) const;
  // The mean of the window one point further than the one whose mean is previous.
  double SlideMean(int32_t i, int32_t n, int linear, double previous) const;
  // What SlideMean adds to a dB mean when its n-point window slides to start at i.
  double SlideStep(int32_t i, int32_t n) const;
  // SlideMean on the linear scale.
  double SlideLinearMean(int32_t i, int32_t n, double previous) const;
  // Drop per point between an n-point window at a and one ending at b; 0 over a span no
  // longer than twice the window.
  double WindowSlope(int32_t a, int32_t b, int32_t n, int linear = 0) const;
  static double LevelToPower(double x);
  static double SnrFigure(double x, int32_t n);
  static int32_t PointsForSnr(double x, double target);
  // The noise, in dB, of a mean of n points x dB above the floor; never below 0.002.
  static double NoiseTerm(double x, int32_t n);
  // A window long enough to see a step of target dB at level, held to lo..hi.
  int32_t AdaptiveWindow(double level, double target, int32_t lo, int32_t hi) const;
  double MinLossResolution() const;
  void FitSegmentLine(TEventLine& segment) const;

  // ---- level scans ----
  double MaxLevelAt(int32_t i, int32_t n, int32_t& at) const;  // over i .. i + n - 1
  double MinLevelAt(int32_t i, int32_t n, int32_t& at) const;
  double MaxLevel(int32_t i, int32_t n) const;
  void FindPeak(int32_t i, int32_t n, TEventLine& segment) const;
  int32_t FindHump(int32_t a, int32_t b, int32_t n, double x) const;
  int32_t LocalMinimum(int32_t i, int32_t end) const;
  int32_t BackOffNoise(int32_t i, int32_t lo, double x) const;
  int32_t FindEventStart(int32_t i, int32_t lo, double x) const;
  int32_t FirstAbove(int32_t i, double v) const;
  int32_t LastAbove(int32_t i, double v) const;
  int32_t LastBelow(int32_t i, double v) const;
  // A low limit >= 0 means the default, noise floor - 2.4 dB.
  int32_t FindLevelExit(int32_t i, double v, int32_t n, double low = 0) const;
  int32_t FindLineCrossing(int32_t i, int32_t end, double v, double slope, int32_t n) const;
  int32_t FollowSlope(int32_t i, int32_t n, int32_t end, double max, double min) const;

  // ---- detector and loss estimate ----
  // Walks a c-point window from a towards b and compares its mean with a second c-point
  // window c + r points later, r from d to e. Answers the window start where the difference
  // less the fibre's own drop (slope dB per point) first exceeds limit1 (a drop), the start
  // of a rise beyond limit2, or the start of a reflection right after the first window;
  // diff gets that difference. Without either, where the walk ended.
  int32_t DetectEvent(double limit1, double limit2, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                      double slope, double& diff) const;
  int32_t DetectEvent(double limit1, double limit2, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                      double slope) const;
  TLineLoss EstimateLoss(int32_t a, int32_t b) const;
  TLineLoss EstimateLossBestWindow(int32_t a, int32_t n, int32_t lo) const;

  // ---- event search: from one trace to its list of fibre stretches and events ----
  // Runs the search on the working trace t (which becomes this object's trace and stays so
  // for the event table; null gives 0). launch: the list starts with the launch segment and
  // the split pass runs. 1 when the search ran to its end, 0 when it gave up (the list then
  // holds at most the launch segment).
  int32_t Analyse(TSorData* t, int launch);
  // The first index of plain backscatter after the pulse or reflection at or after a; x is
  // the receiver's recovery in dB per point. out gets the short fibre stretch found between
  // that pulse and a following reflection (start -1.0 when none).
  int32_t FindBackscatterStart(int32_t a, int32_t end, double x, TEventLine& out);
  // The forward search from s0: appends each finished stretch to the list and leaves the last
  // one in L; sets the search span, the end peak and the end level.
  void SearchEvents(TEventLine& L, int32_t s0);
  // Refinement of the list: events inside each stretch, the loss between neighbouring lines,
  // merging of events too small to report and the cut at the fibre end.
  void SplitSegments();
  // 'R' a drop found inside S, 'N' a rise, '_' nothing; C gets the stretch up to the event
  // and S starts again where the fibre resumes after it.
  char ClassifySegment(TEventLine& C, TEventLine& S);
  // One event inside [a, b): 1 a drop, -1 a rise, 0 nothing; event gets its index.
  int32_t WalkSegment(int32_t a, int32_t b, int32_t& event, double& step);
  void JoinSegments();
  // Largest accepted slope := min(itself, 10 x slope), never below 1.0 dB/km.
  void LimitMaxSlope(double slope);
  // lo: the loss below which an event is merged away; lr: the rise likewise.
  void FilterEvents(double lo, double lr);
  double pointSpacing = 0;  // position units per point, first pulse segment
  double pulseLength = 0;   // position units, pulse at position 0

  // ---- event table, completion of an existing table, one service run ----
  // Event e's reflectance from the height peak - base at its position on trace t (null: the
  // working trace), and its code reset to the type character alone: '2' a saturated
  // reflection (reflectance >= THRef and peak >= RefSat), '1' a reflection, '0' none.
  void SetReflectance(class TSorBlockKeyEvents1E* e, double peak, double base, TSorData* t = nullptr);
  // The working trace's KeyEvents from the segment list. launch: a fresh table that starts
  // with the launch event; without, the events found join the events the table holds. An
  // empty list leaves the table as it was.
  void BuildEventTable(int launch);
  // Markers (and a missing attenuation) of event k of t from the matching event of an
  // analysed copy of t, made on first need and kept in analysed; k negative: every event.
  // 1 completed, 0 nothing matched or k beyond the table, -1 the event already has markers.
  int CompleteEventAt(TSorData* t, int32_t k);
  // The same with a fresh analysed copy, freed before returning.
  int CompleteEvent(TSorData* t, int32_t k);
  // Service 5: analyses t itself when no event ends the fibre, completes every event, and
  // puts a launch event first when the table begins beyond point 10. 1.
  int CompleteEventTable(TSorData* t);
  // One analysis of t: thresholds from t's own fields (fromTrace) or copied from source; the
  // search and the event table on a working copy of t; then the copy's KeyEvents, the
  // analysis tag and rebuilt event links on t. The working copy is gone on return.
  void Run(TSorData* t, const TTH* source, int launch, int fromTrace);
  // One service of the analysis module on trace t (the request's thresholds: service 3).
  // The module's answer; 0 for a code outside 1..6 and for a request it cannot serve.
  int Service(int code, const int16_t* argument, TSorData* t, TTH* thresholds);
  // ThresH.ini is looked up in this folder (the program folder); sets th.FileName.
  void SetProgramFolder(const char* folder);
  // The per-event entries of RFTSParams, RFTSEvents and LnkParams rebuilt for t's events.
  static void RebuildEventLinks(TSorData* t);
  // Events 1 to TNKE - 1 recalculated from their markers on t; the first stays as built.
  static void RecalculateKeyEvents(TSorData* t);

  TString programFolder;         // empty: ThresH.ini by its bare name
  TSorData* analysed = nullptr;  // the completion's analysed copy, owned for one call
  int32_t runs = 0;              // analyses Run made with this object

  // ---- state of one run ----
  int32_t pointCount = 0;            // N
  double expectedAttenuation = 0;    // dB/km, from the nominal wavelength
  double maxSlope = 20.0;            // largest accepted line slope, dB/km
  double recoverySlope = 0;          // receiver recovery, dB per position unit
  double recoverySpan = 0;           // 1.5 / recoverySlope: positions to recover 1.5 dB
  int32_t win1 = 0;                  // points: one pulse length
  int32_t win2 = 0;                  // points: pulse and recovery
  int32_t win3 = 0;                  // points: pulse and three recoveries
  TString comment;                   // copied into the comment of every event written
  TTH th;                            // thresholds of the run; MaxWindow is the largest window

  // Results.
  double searchStart = 0;      // km
  double searchEnd = 0;        // km
  double noiseFloor = 0;       // dB
  double launchPeakLevel = 0;  // dB
  double launchPeakPosition = 0;  // position (not km)
  double endPeakLevel = 0;     // dB
  double launchLevel = 0;      // dB
  double endLevel = 0;         // dB
  double totalLoss = 0;        // dB

  TArrayEL* lines = nullptr;   // the segments found, owned
  TSorData* trace = nullptr;   // the working trace; null between runs

  // The levels of the working trace's points, decoded once while a search runs (the search
  // reads every point many times) and lent to the trace for that time; empty otherwise.
  std::vector<double> levelCache;
  // Set by Run: the search leaves its decoded levels lent past its end (for the table and the
  // recalculation), and Run takes them back.
  bool keepLevels = false;
  // Set by Run while it builds the table: the caller's copy of the table is recalculated next,
  // and an end event there brings the optical return loss up to date.
  bool orlAfterRecalculation = false;
};

// Level and SlideMean are read for every point of every window the search slides: inline, so
// that each read is the decoded level itself rather than a call into another file.
[[gnu::always_inline]] inline double TAuto::Level(int64_t i) const {
  if (!trace || i < INT32_MIN || i > INT32_MAX) return -65.5;
  return trace->GetLevel(static_cast<int32_t>(i));
}

[[gnu::always_inline]] inline double TAuto::SlideStep(int32_t i, int32_t n) const {
  const TSorBlockXKMParameters* x = trace->XKMParams;
  const double in = Level(static_cast<int64_t>(i) + n - 1), out = Level(static_cast<int64_t>(i) - 1);
  return (x->ScaleBelowMax(in) - x->ScaleBelowMax(out)) / n;
}

inline double TAuto::SlideMean(int32_t i, int32_t n, int linear, double previous) const {
  if (!trace || n <= 0) return 0;  // a mean of no points, as MeanLevel gives it
  if (!linear) return previous + SlideStep(i, n);
  return SlideLinearMean(i, n, previous);
}
