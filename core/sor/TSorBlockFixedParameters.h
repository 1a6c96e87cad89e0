#pragma once
// "FxdParams": date, distance unit, wavelength, acquisition offset and range, the
// pulse-width segments with their point spacing and point counts, group index, thresholds
// and noise floor. The block also owns the time base of the trace: the conversions between
// a point index, a time (100 ps units of one-way travel) and a distance (km).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/sor/TSorBlock.h"

class TSorBlockDataPoints;

// Free conversions. Times are counts of 100 ps; distances are km; n is the group index.
// A group index of 0 gives distance 0 and time 0 instead of infinities.
double TimeToDistance(double t, double n);
double DistanceToTime(double km, double n);
double NsToTime(double ns);
double TimeToNs(double x);
double DistanceToNs(double km, double n);
double NsToDistance(double ns, double n);
double Db5ToLinear(double x);
double LinearToDb5(double y);

// Truncation toward zero for a value going into an integer field. NaN gives 0 and values
// beyond the 32-bit range stop at its ends, so no conversion is undefined; callers narrow
// the result to their field's width.
int32_t SorTrunc(double x);

class TSorBlockFixedParameters : public TSorBlock {
public:
  TSorBlockFixedParameters();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtFixedParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockFixedParameters& other);

  // Reallocates the three segment arrays for n entries (zeroed, old contents dropped);
  // nothing when n equals TPW. A negative n gives no segments.
  void SetPulseCount(int n);

  // The data points block of the same trace. Some instruments write NPPW below the points
  // their DataPts block holds: the last segment then carries on at its own spacing up to the
  // points held, so that every point has its own time. NPPW itself stays as read (a saved
  // file keeps its blocks). A block without a link follows NPPW alone; copies of the block
  // are not linked (the link belongs to the trace that owns both blocks).
  void LinkDataPoints(const TSorBlockDataPoints* points) { dataPoints.points = points; }
  // Points held past the sum of NPPW, which the last segment carries; 0 without a segment.
  int32_t CarriedPoints() const;

  // Time base. Segment k holds NPPW[k] points spaced DS[k] x 1e-4 time units apart, the last
  // one also the carried points.
  int32_t GetPointCount() const;
  int GetSegmentOfPoint(int32_t i) const;  // 0 when the block has no segment
  double GetPointSpacing(int k) const;     // 0 for a segment the block does not have
  // Inline for a point of the first segment (the search asks for the time of every point of
  // a fitted line); the walk over the segments otherwise.
  double PointToTime(double i) const {
    if (TPW > 0 && !PWU.empty() && !DS.empty() && !NPPW.empty() && i < NPPW[0])
      return static_cast<double>(AO) + DS[0] * 0.0001 * i;
    return PointToTimeAcrossSegments(i);
  }
  // The points from 0 on that lie in the first segment, whose time PointToTime gives as
  // AO + DS[0] x 0.0001 x i (the carried points too when it is the only one); 0 without a
  // first segment.
  int32_t FirstSegmentPoints() const;
  double PointToTimeAcrossSegments(double i) const;
  double TimeToPoint(double t) const;  // -1 before the first point, the point count after the last
  double TimeToPoints(int32_t i, double span) const;  // 0 where the spacing is 0
  double GetFirstTime() const { return PointToTime(0); }
  double GetLastTime() const;
  double GetPointSpacingKm() const;
  int GetPulseWidthAtTime(double t) const;  // ns; 0 when the block has no segment
  double GetPulseWidthTimeAt(double t) const;
  double GetPointSpacingNs(int k) const;
  double TimeToDistance(double t) const;
  double DistanceToTime(double km) const;
  void SetDataSpacing(double ns, int k);

  // DTS as local time "dd.mm.yyyy   hh:mm:ss"; empty when it cannot be converted.
  TString FormatDateTime() const;

  // Unit accessors.
  double GetGroupIndex() const { return GI * 0.00001; }
  void SetGroupIndex(double n);
  double GetBackscatter() const { return -BC * 0.1; }
  void SetBackscatter(double dB);
  double GetNoiseFloor() const;  // 0 when NFSF is 0
  void SetNoiseFloor(double dB);
  double GetPowerOffset() const { return PO * 0.001; }
  void SetPowerOffset(double dB);
  double GetLossThreshold() const { return LT * 0.001; }
  double GetReflectionThreshold() const { return -RT * 0.001; }
  double GetEndThreshold() const { return ET * 0.001; }
  void SetLossThreshold(double dB);
  void SetReflectionThreshold(double dB);
  void SetEndThreshold(double dB);

  int16_t BC = 800;
  std::vector<int32_t> DS;
  int32_t GI = 1;
  uint16_t NF = 0;
  uint16_t LT = 200;
  uint16_t RT = 40000;
  uint16_t ET = 3000;
  uint32_t DTS = 0;
  TString UD;
  int16_t AW = 0;
  int32_t AO = 0;
  int32_t AOD = 0;
  int16_t TPW = 0;
  std::vector<int16_t> PWU;
  std::vector<int32_t> NPPW;
  int32_t NAV = 0;
  uint16_t AT = 0;
  int32_t AR = 0;
  int32_t ARD = 0;
  int32_t FPO = 0;
  int16_t NFSF = 1000;
  uint16_t PO = 0;
  TString TT;
  int32_t WC[4] = {0, 0, 0, 0};

private:
  // Segments that really have all three entries (TPW may be set by hand).
  int SegmentCount() const;
  // Points of segment k, the carried ones included for the last segment.
  double SegmentPoints(int k, int n, int32_t carried) const {
    return k == n - 1 ? static_cast<double>(NPPW[k]) + carried : static_cast<double>(NPPW[k]);
  }
  // The segments, the carried points and the point count, found in one walk.
  struct TCounts {
    int segments = 0;
    int32_t carried = 0;
    int32_t total = 0;
  };
  TCounts Counts() const;
  double PointToTimeWith(double i, const TCounts& c) const;

  // A pointer that a copy of the block does not take over.
  struct TDataPointsLink {
    const TSorBlockDataPoints* points = nullptr;
    TDataPointsLink() = default;
    TDataPointsLink(const TDataPointsLink&) {}
    TDataPointsLink& operator=(const TDataPointsLink&) { return *this; }
  } dataPoints;
};
