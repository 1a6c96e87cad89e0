#pragma once
// Calculations on one trace in memory, shared by the trace windows, the reports and the
// analysis module: level statistics, least-squares lines, clipping of a line for the plot,
// reflectance with a receiver-recovery correction, optical return loss, end-to-end loss,
// recalculation of key events from their markers, insertion and deletion of events with the
// per-event blocks kept aligned, backscatter and group-index changes, event templates, the
// noise floor and the end of an event region.
//
// Units: a time is a one-way time in the trace's time unit; a level is the dB value of a
// data point (negative; larger is stronger; -65.5 outside the data); distances are km and
// attenuation dB/km. Each function says which time-to-point conversion it uses: the trace's
// (user offset removed first) or the fixed parameters' (no offset).
//
// Functions work on the trace in place; a null trace does nothing and answers 0.
#include <cstdint>

#include "core/sor/TSorData.h"

// Level statistics and lines.
double MeanLevelOver(const TSorData* trace, int32_t first, int32_t n, int linear);
// out[k] := MeanLevelOver(trace, first + k * stride, n, 0) for k < count, the same values to
// the last bit; windows lying in the decoded levels are summed side by side, eight at a time.
void MeanLevelsOver(const TSorData* trace, int32_t first, int32_t stride, int32_t count, int32_t n, double* out);
double MeanLevelOverTime(const TSorData* trace, double t, double span, int linear);
double MeanLevelAround(const TSorData* trace, int32_t i, int32_t half);
// level = slope x time + intercept over the points between two times (marker positions),
// time taken without the user offset.
void LeastSquaresLine(const TSorData* trace, int32_t t1, int32_t t2, double& slope, double& intercept);
void LeastSquaresLineAt(const TSorData* trace, double t1, double t2, double& slope, double& intercept);
void LineThroughPoints(double x1, double y1, double x2, double y2, double& slope, double& intercept);
// Clips the segment (x1 <= x2) to the rectangle; 1 when a visible piece remains.
int ClipLineToRect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t xmin, int32_t ymin, int32_t xmax,
                   int32_t ymax);

// Reflectance.
double ReflectanceFromHeight(double h, double pulseNs, double bc);
double EventReflectance(TSorData* trace, double t, double h);
double ReflectanceBetween(TSorData* trace, double tBase, double tPeak);
double ReflectionHeightCorrection(TSorData* trace, double t);
double BackscatterFactor(double w, double s, double c);
double RecoverySlope(TSorData* trace);

// Summary values of the key events.
double BackscatterIntegral(const TSorData* trace, double ta, double tb);
double TraceOrl(const TSorData* trace, double ta, double tb);
void UpdateOrl(TSorData* trace);
void UpdateEndToEndLoss(TSorData* trace);

// One event from its markers (ML0..ML1 the line before, ML2..ML3 the line after, ML4 the
// reflection peak or 0).
void RecalcReflectance(TSorData* trace, TSorBlockKeyEvents1E* event);
void RecalcAttenuation(TSorData* trace, TSorBlockKeyEvents1E* event);
void RecalcLoss(TSorData* trace, TSorBlockKeyEvents1E* event);
void RecalcEndEvent(TSorData* trace, TSorBlockKeyEvents1E* event);
int RecalcEvent(TSorData* trace, TSorBlockKeyEvents1E* event);
int RecalcXKMEventLoss(TSorData* trace, TSorBlockXKMEvents1E* event);

// Event lists. Insertion answers 0 when the trace took the event, 1 when it was refused (the
// caller then still owns it). Every insertion and deletion of a key event keeps the monitoring
// blocks and the landmark links in step with the key events.
int InsertKeyEvent(TSorData* trace, TSorBlockKeyEvents1E* event, int recalc);
int InsertXKMEvent(TSorData* trace, TSorBlockXKMEvents1E* event);
// keyEvent != 0: a key event (never the launch event nor an end event); 0: a maker's event.
void DeleteEvent(TSorData* trace, int32_t index, int keyEvent);
void RenumberKeyEvents(TSorData* trace);
// The marker times ML0..ML3 and the peak ML4 of key event `index` as the plot places them.
// Several makers store no marker positions (all five 0): they are then made from the event's
// own position as completing an event does, the neighbours standing in for the analysed
// events: ML0 one pulse length after the event before (the trace start for the first), ML1
// and ML4 the event, ML2 one pulse length after it, ML3 the next event (for the last event
// two pulse lengths after it). Answers true when the times were made, false when the event's
// stored ones were copied (or the index is outside the list: all 0).
bool KeyEventMarkerTimes(const TSorData* trace, int32_t index, int32_t times[5]);
void ApplyEventTemplate(TSorData* trace, const TSorData* templ);
void ChangeBackscatter(TSorData* trace, double bc);
void ChangeGroupIndex(TSorData* trace, double gi);

// Noise and regions.
double NoiseFloor(TSorData* trace);
// The points a walk over the trace covers: the count DataPts announces, cut to the points its
// groups really hold from the first on (a file may announce more than it carries).
int32_t PointsHeld(const TSorData* trace);
int32_t FirstPointBelow(const TSorData* trace, int32_t i, double v);
int32_t LastPointBelow(const TSorData* trace, int32_t i, double v);
int32_t FindEventFoot(const TSorData* trace, int32_t i, int32_t lower, double tol);
// Steepest drop over step points between first and last, in dB/km; at gets its start.
double MaxDropSlope(const TSorData* trace, int32_t first, int32_t last, int32_t step, int32_t& at);
int32_t FindEventEnd(const TSorData* trace, double tFrom, double tTo);
