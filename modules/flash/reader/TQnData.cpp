/*
 * Holds the settings and levels of one trace and writes them into a trace's blocks. A reader sets
 * the fields and calls AllocateLevels, then ComputeResolution once the refractive index is known.
 * FillFixedParameters and FillDataPoints come last, as they use those results.
 */
#include "modules/flash/reader/TQnData.h"

#include <cstdint>
#include <new>

#include "core/sor/TSorData.h"

TQnData::TQnData() { ComputeResolution(); }

TQnData::~TQnData() { FreeLevels(); }

void TQnData::ComputeResolution() {
  // The refractive index comes from the handheld: a zero there gives no resolution rather
  // than an infinite one.
  if (SamplingRate <= 0 || RefractiveIndex <= 0 || ResolutionDivider <= 0) {
    Resolution = 0;
    return;
  }
  // The 0.5 is for light going out and back, the 0.001 turns metres into kilometres. A rate of
  // 1e8, one sample per point, index 1.5 and divider 1 give about 0.001 km.
  Resolution = 299792500.0 / SamplingRate * SamplesPerPoint * 0.5 / RefractiveIndex * 0.001 / ResolutionDivider;
}

void TQnData::FreeLevels() {
  delete[] Levels;
  Levels = nullptr;
  LevelCount = 0;
}

bool TQnData::AllocateLevels(std::uint32_t n) {
  FreeLevels();
  // At least one element is asked for, so a null pointer means that memory ran out, even for n =
  // 0.
  Levels = new (std::nothrow) double[n > 0 ? n : 1]();
  if (!Levels) return false;
  LevelCount = n;
  return true;
}

void TQnData::FillFixedParameters(TSorData* trace, int n, const std::uint32_t* pointCounts, const double* resolutions) {
  trace->GenParams->FT = static_cast<std::int16_t>(FibreType);
  trace->GenParams->NW = static_cast<std::int16_t>(Wavelength);
  trace->SupParams->MFID = ModelText;
  trace->SupParams->OTDR = SerialText;
  trace->SupParams->OMID = UnitText;
  TSorBlockFixedParameters& f = *trace->FxdParams;
  f.AW = static_cast<std::int16_t>(trace->GenParams->NW * 10);
  f.SetPulseCount(n);
  f.SetGroupIndex(RefractiveIndex);
  for (int i = 0; i < n; ++i) {
    f.PWU[i] = static_cast<std::int16_t>(SorTrunc(PulseWidth));
    f.NPPW[i] = static_cast<std::int32_t>(pointCounts[i]);
    f.SetDataSpacing(TimeToNs(trace->DistanceToTime(resolutions[i])), i);
  }
  f.SetBackscatter(Backscatter);
  f.NAV = static_cast<std::int32_t>((static_cast<std::int64_t>(AveragingBase) + 1) * AveragingFactor);
  f.AR = SorTrunc(trace->DistanceToTime(static_cast<double>(PointsRead) * RangeFactor * Resolution));
  f.AO = SorTrunc(NsToTime(TimeOffset + TimeOffsetCorrection));
  f.NFSF = 50;
  f.SetNoiseFloor(1.0);
}

void TQnData::FillDataPoints(TSorData* trace) {
  if (Points == 0 || !Levels) return;
  // Points is set apart from the allocation, so the smaller count keeps the loop inside Levels.
  const std::uint32_t n = Points < LevelCount ? Points : LevelCount;
  TSorBlockDataPoints& d = *trace->DataPts;
  d.TNDP = static_cast<std::int32_t>(n);
  d.TSF = 1;
  d.ClearGroups();
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->SF = 1000;
  group->TPS = static_cast<std::int32_t>(n);
  group->values.resize(n);
  // Lower levels give larger values: -20 becomes 65535 - 45000 = 20535, and -35 becomes 35535.
  for (std::uint32_t i = 0; i < n; ++i)
    group->values[i] = static_cast<std::uint16_t>(65535 - SorTrunc((Levels[i] + 65) * 1000));
  d.AddGroup(std::move(group));
}
