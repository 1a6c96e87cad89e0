#pragma once
// The parameters of one device-type-100 trace and their conversion into SOR blocks: the
// handheld stores levels only, the rest of the trace's description is fixed here.
#include <cstdint>

class TSorData;

class TQnData {
public:
  TQnData();
  ~TQnData();
  TQnData(const TQnData&) = delete;
  TQnData& operator=(const TQnData&) = delete;

  // 299792500 / sampling rate x samples per point x 0.5 / refractive index x 0.001 /
  // resolution divider, in km; 0 where a divisor is not above 0.
  void ComputeResolution();
  // Frees the levels array and makes one of n values (zeroed); false when it cannot.
  bool AllocateLevels(std::uint32_t n);
  void FreeLevels();

  void FillFixedParameters(TSorData* trace, int n, const std::uint32_t* pointCounts, const double* resolutions);
  void FillDataPoints(TSorData* trace);

  char ModelText[10] = "QN-3";
  char SerialText[10] = "0";
  char UnitText[12] = "SM-1.55";
  std::int32_t FibreType = 652;
  std::int32_t Wavelength = 1550;
  std::int32_t ReflectionCode = 1;
  double PulseWidth = 0;
  std::uint32_t Points = 16000;
  std::uint32_t PointsRead = 0;
  double RefractiveIndex = 1.475;
  double Backscatter = -81.0;
  double Resolution = 0;
  std::int32_t AveragingBase = 63;
  std::int32_t AveragingFactor = 1;
  std::int32_t SamplingRate = 50000000;
  std::int32_t SamplesPerPoint = 4;
  std::int32_t ResolutionDivider = 1;
  std::int32_t RangeFactor = 1;
  double TimeOffset = -422.0;
  double TimeOffsetCorrection = 0;
  double LevelOffset = 0;
  double* Levels = nullptr;       // owned, LevelCount values
  std::uint32_t LevelCount = 0;   // our own: the size of Levels
};
