#pragma once
// The converter constants of a ZD model: clock, full scale, pipeline delay and the
// receiver's bandwidth per filter code. Made for kind 500 or 600; any other kind leaves
// every field 0. Thirteen 16-bit fields in this order.
#include <cstdint>

class TADC {
public:
  explicit TADC(int kind);

  // Delay of the converter for a base interval t (ns): half intervals of the pipeline
  // plus the extra delay in 0.1 ns.
  double ConverterDelay(double t) const { return t * 0.5 * PipelineDelay + ExtraDelay * 0.1; }
  // Bandwidth of the current filter code (0 when the code is outside the four).
  std::int16_t Bandwidth() const { return FilterCode >= 0 && FilterCode < 4 ? BW[FilterCode] : 0; }

  std::int16_t Clock = 0;
  std::int16_t Spare1 = 0;
  std::int16_t FullScale = 0;
  std::int16_t PipelineDelay = 0;  // half base intervals
  std::int16_t ExtraDelay = 0;     // 0.1 ns
  std::int16_t FilterCode = 0;
  std::int16_t BW[4] = {};         // bandwidth per filter code
  std::int16_t Spare2 = 0;         // the eleventh field: cleared at every set-up
  std::int16_t Spare3 = 0;
  std::int16_t Spare4 = 0;
};
