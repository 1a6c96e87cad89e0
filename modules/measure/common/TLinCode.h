#pragma once
// Accumulators of the DSP instruments' traces: sums of many sweeps, one unsigned 32-bit
// sum per sample. TDimCode is one run of sums on the sample axis, TLinCode one acquisition
// of up to three runs (low, main, high part) with its levels, TMLinCode a grid of
// acquisitions (sampling phases x gain passes) that is interleaved into one trace.
// Arithmetic is done in long double and truncated back to sums.
#include <cstdint>
#include <vector>

class TDimCode {
public:
  void Clear();
  void Allocate();  // count elements, zeroed
  void Assign(const TDimCode& other);  // everything but the interleave factor
  bool Empty() const { return Count <= 0 || Data.empty(); }
  // 0 before the start, the last element at or after the end, else the element holding it.
  std::uint32_t ValueAt(std::int32_t position) const;
  std::int32_t End() const { return Start + Count * Step; }
  std::int32_t PositionOf(std::int32_t i) const { return Start + i * Step; }
  std::uint32_t Max() const;

  std::vector<std::uint32_t> Data;
  std::int32_t Start = 0;
  std::int32_t Count = 0;
  std::int32_t Step = 1;
  std::int32_t Interleave = 1;
};

class TLinCode {
public:
  void Clear();
  void Assign(const TLinCode& other);

  // Elements are numbered over the low, main and high part in turn.
  std::int32_t Count() const { return Low.Count + Main.Count + High.Count; }
  int PartCount() const { return 1 + !Low.Empty() + !High.Empty(); }
  std::int32_t FirstStart() const { return Low.Empty() ? Main.Start : Low.Start; }
  std::int32_t End() const { return High.Empty() ? Main.End() : High.End(); }
  std::uint32_t GetAt(std::int32_t index) const;  // 0 beyond the last part
  void SetAt(std::int32_t index, std::uint32_t value);  // nothing beyond the last part
  std::int32_t PositionOf(std::int32_t index) const;
  std::uint32_t ValueAt(std::int32_t position) const;
  std::uint32_t Max() const;
  double FillRatio() const;
  std::int32_t FirstDifference(const TLinCode& other) const;

  // Noise statistics over the noise window; an unusable window (outside the data, or
  // under 2 positions) gives -1 and 0 and stores nothing.
  double EstimateNoise();
  double NoiseRms();
  double SignalToNoise();
  // Adds another block of sweeps; 0 (nothing changed) when the two do not fit together.
  int Accumulate(const TLinCode& other);
  void Linearize(double a, double b);
  // Joins the other gain pass into this one; returns the level ratio used.
  double Splice(const TLinCode* other, int type);
  int MatchRatio(const TLinCode& other, double fraction, double tolerance, double& ratio) const;
  double SaturationRatio(const TLinCode& other, double x) const;
  void Blend(std::int32_t index, std::int64_t a, std::int64_t b, long double w);

  TDimCode Low, Main, High;
  std::int32_t NoiseStart = 0;
  std::int32_t NoiseLength = 0;
  std::uint32_t FullScale = 0;
  std::uint32_t LowerLevel = 0;
  std::uint32_t Sweeps = 0;
  std::uint32_t Zero = 0;   // 0: not estimated yet
  std::uint32_t Noise = 0;  // 0: not estimated yet
  std::uint32_t CorrectedFullScale = 0;
  double Scale = 1.0;
  double GainProduct = 1.0;
  double LinearityGain = 1.0;
  double ZeroRatio = 1.0;
  double InverseFullScale = 0.0;

private:
  const TDimCode* PartOf(std::int32_t& index) const;
  bool NoiseWindowUsable() const;
};

class TMLinCode {
public:
  TMLinCode(int columns, int rows);
  ~TMLinCode();
  TMLinCode(const TMLinCode&) = delete;
  TMLinCode& operator=(const TMLinCode&) = delete;

  TLinCode* Get(int column, int row) const;
  // column < 0: the column counter. Makes the entry when absent and copies into it.
  void Add(const TLinCode& acquisition, int row, int column);
  std::uint32_t SweepSum() const;
  // Interleaves row 0 into out; returns the number of columns.
  int Merge(TLinCode& out) const;
  static double PhaseRatio(const TLinCode& first, const TLinCode& other, double shift);

  int Columns() const { return columns; }
  int Rows() const { return rows; }
  int Column = 0;  // advanced by the device

private:
  int columns;
  int rows;
  std::vector<TLinCode*> entries;
};
