#pragma once
// Smoothing of a trace's data points in place, keeping the unsmoothed points beside them so
// that the smoothing can be switched off again, and the zero-level correction of long-range
// traces. A filter is made on the stack for one operation, bound to one trace, and dropped.
//
// What a smoothed trace carries: the smoothed points in DataPts, the unsmoothed ones in
// UnsmoothedPts (what a save writes), and in XKMParams the filtered flag, the filter level and
// the FIR kernel (each weight x 10000, truncated).
#include <cstdint>
#include <vector>

#include "core/sor/TSorData.h"

// A normalised, decaying FIR kernel: w[i] = 0.125^((i+1)/n), divided by the sum.
class TFilter {
public:
  // The most taps a kernel may have: XKMParams counts its coefficients in 16 bits.
  static constexpr int32_t kMaxLength = 32767;

  explicit TFilter(int32_t n = 0) { SetLength(n); }
  // 1 is taken as 0 (a single tap does nothing); 0 or less leaves no kernel.
  void SetLength(int32_t n);
  int32_t GetLength() const { return length; }
  double GetWeight(int32_t i) const { return i >= 0 && i < length ? weights[i] : 0; }

protected:
  int32_t length = 0;
  std::vector<double> weights;
};

class TSorFilter : public TFilter {
public:
  // trace may be null: the smoothing operations then do nothing.
  explicit TSorFilter(TSorData* trace) : TFilter(0), trace(trace) {}

  // The strengths offered in turn by NextStrength.
  static const double kStrengths[3];

  // P^x, P being the pulse length in points plus 10.5.
  double KernelLengthFor(double x) const;
  void SetStrength(double x);
  double GetStrength() const;
  void StoreKernel(TSorData* data);
  void LoadKernel(TSorData* data);
  // -1 as the filtered flag says; 0 smoothing off; 5 adaptive; any other value FIR.
  void Apply(int mode);
  int NextStrength(int advance);
  void SmoothAdaptive(TSorData* data = nullptr);
  void SmoothFir(TSorData* data = nullptr);
  void CorrectZero();
  // The linear offset that brings a tail undershooting the bottom back to it, from the two
  // tail samples on the linear scale (nearer, then the one twice as far); false when the
  // samples give no finite offset, and the trace is then left as it is.
  static bool ZeroOffset(double nearer, double farther, double& offset);
  // After a file was read: a trace saved while shown smoothed is smoothed again (adaptive).
  // Returns 1 when it smoothed.
  int ReapplyStored();

private:
  double PulseFactor() const;

  TSorData* trace;
};
