#pragma once
// The system's own parameter block "XKMParams": acquisition flags and modes, the linear
// display scale (MAX, ZERO), a filter kernel, the fibre-loss threshold, the noise table,
// the handheld's event list, a temperature, linked trace names and the smoothing level.
// Fields are gated by the block's revision (201 to 207); the trace writes it at 207.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/sor/TSorBlock.h"

// One group-index entry (carried unchanged).
struct TXKMGroupIndex {
  int32_t GIU = 0;
  int32_t NPGI = 0;
};

// One event as a handheld instrument reported it.
struct TXKMDeviceEvent {
  int16_t TypeEvent = 0;
  int16_t PosInPoint = 0;
};

// One acquisition mode; filled by the measurement modules, only carried here.
struct TXKMMode {
  int32_t NPMM = 0;  // absent for the first mode of a revision-200 block
  int32_t AVMM = 0;
  int16_t PWU = 0;
  int16_t BWU1 = 0;
  int16_t BWU2 = 0;
  int16_t GU = 0;
  int16_t SER = 1;
  int8_t SUMC = 1;  // SUMC and TAKT share one word, SUMC in the low byte
  int8_t TAKT = 2;
};

// One noise step: signed steps of the averages count and of the noise level, one word in
// the file with NAVR in the low byte.
struct TXKMNoiseStep {
  int8_t NAVR = 0;
  int8_t SNR = 0;
};

class TSorBlockXKMParameters : public TSorBlock {
public:
  TSorBlockXKMParameters();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtXKMParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockXKMParameters& other);

  // Count setters: the old entries go, the count field takes n, and n fresh entries follow
  // (none for n <= 0; a negative count read from a damaged file is kept as it stood).
  void SetGroupIndexCount(int16_t n);
  void SetQNCount(int16_t n);
  void SetMCCount(int16_t n);
  void SetNoiseLevelCount(uint16_t n);
  void SetWavelengthNameCount(uint16_t n);
  // Resizes when n differs from TMM, then resets every mode to the defaults.
  void SetModeCount(uint16_t n);

  // Flags. Each setter changes only its own bits; any non-zero flag sets the bit.
  int IsFast() const { return (flags >> 0) & 1; }
  void SetFast(int flag) { SetBit(0, flag); }
  int IsFiltered() const { return (flags >> 1) & 1; }
  void SetFiltered(int flag) { SetBit(1, flag); }
  void SetFlagBit2(int flag) { SetBit(2, flag); }
  void SetFlagBit3(int flag) { SetBit(3, flag); }
  void SetFlagBit11(int flag) { SetBit(11, flag); }
  void SetFlagBit14(int flag) { SetBit(14, flag); }
  int IsTime() const { return (flags >> 15) & 1; }
  void SetTime(int flag) { SetBit(15, flag); }
  int GetScaleFactor() const { return (flags & (1u << 12)) ? 2 : 1; }
  void SetScaleFactor(int n) { SetBit(12, n != 1); }
  void SetFilterLevel(double x, int flag);
  double GetFilterLevel() const;

  // Values in their units.
  double GetMaxLevel() const { return MAX * -0.001; }
  void SetMaxLevel(double dB);
  void SetMaxFromLinear(uint32_t raw);
  double GetZeroLevel() const { return ZERO / 65535.0; }
  void SetZeroLevel(double x);
  double GetCT() const { return CT * 0.001; }
  void SetCT(double x);
  void SetMC(double x, int i);
  double GetMC(int i) const;
  double GetTemperatureC() const { return TEMP * 0.01 - 273.15; }
  void SetTemperatureC(double t);
  int16_t GetQNFL() const { return QNFL; }
  void SetQNFL(int16_t v) { QNFL = v; }
  void SetModePWU(double x, int i);

  // Noise table: sums over the first n steps (n cut to TNL).
  void GetNoiseSum(uint32_t n, uint16_t& level, int32_t& averages) const;
  double GetNoiseLevel() const;
  double GetNoiseMargin() const { return 2.4 - GetNoiseLevel(); }
  // Appends steps so that the sums over the whole table reach level and averages.
  // Returns false, leaving the table as it was, when the steps would not fit the 16-bit TNL.
  bool AppendNoiseStep(uint16_t level, int32_t averages);

  // The linear display scale.
  double ScaleBelowMax(double x) const {  // inline: the analysis calls it for every point it averages
    double M = GetMaxLevel();
    return x >= M ? x : M + GetScaleFactor() * (x - M);
  }
  double DbToLinear(double x, int noStretch) const;
  static double LinearToDbOffset(double y, double factor = 1.0);
  // 10^(0.2 x), and its inverse 5 log10 y (0 for y <= 0): the free functions of the same names.
  static double Db5ToLinear(double x);
  static double LinearToDb5(double y);
  double LinearToLevel(double y) const;
  double GetNormalizedLinear(double level) const;

  uint16_t flags = 0;
  int16_t dOwt0 = 0;
  int16_t dOwt1 = 0;
  uint16_t ATP0 = 0;  // 0.2 ns
  int16_t TGI = 0;
  std::vector<TXKMGroupIndex> groupIndexes;
  int16_t TQN = 0;
  std::vector<TXKMDeviceEvent> deviceEvents;
  int16_t QNFL = 0;
  uint16_t TMM = 1;
  std::vector<TXKMMode> modes;
  uint16_t MAX = 0;   // 0.001 dB below 0 dB
  uint16_t ZERO = 0;  // fraction of 65535
  int16_t TMC = 0;
  std::vector<int16_t> MC;  // coefficient x 10000
  uint16_t NT = 200;
  uint16_t CT = 300;  // 0.001 dB/km
  uint16_t BT = 3000;
  uint16_t SNL = 0;
  uint16_t NASF = 1;
  uint16_t NLSF = 50;
  uint16_t TNL = 0;
  std::vector<TXKMNoiseStep> noiseSteps;
  uint16_t LFPO = 0;
  uint16_t TEMP = 0;  // 0.01 K
  TString COMM;
  uint16_t TNWL = 0;
  std::vector<TString> names;    // linked trace names, 8-bit
  std::vector<TwString> wnames;  // the same names in UTF-16
  int16_t FLevel10 = 0;          // "FLevel*10": smoothing level x 10

private:
  void SetBit(int bit, int flag) {
    if (flag) flags = static_cast<uint16_t>(flags | (1u << bit));
    else flags = static_cast<uint16_t>(flags & ~(1u << bit));
  }
};
