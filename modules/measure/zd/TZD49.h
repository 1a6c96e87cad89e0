#pragma once
// The ZD device the module makes: a long trace is spread over up to five memory sections
// (banks chosen by an overlap code), planned at set-up and uploaded as a parameter block
// into the instrument's data memory; reads walk the sections and fill the gaps between
// them, and seams between sections are corrected.
#include <cstdint>

#include "modules/measure/zd/TZD41.h"

// One memory section of a trace: six words of the parameter block.
struct TZdSection {
  std::uint16_t Code = 0;       // overlap code of the bank
  std::uint16_t RingStart = 0;
  std::uint16_t Code2 = 0;      // the code again
  std::uint16_t Base = 0;       // base address in the bank
  std::uint16_t Length = 0;     // points
  std::uint16_t Steps = 0;      // length in steps
};

// The section table and the parameter words after it, as uploaded from AdrPrm.
struct TZdSectionTable {
  static constexpr int kSections = 5;
  static constexpr int kWords = 43;  // words 0..42; word 43 is written at each chunk start
  std::uint16_t Mask = 0;
  std::uint16_t Count = 1;
  TZdSection Sections[kSections];
  // Words 32..42: points per step, pulse code, pulses per accumulation, start offset / 4,
  // vA | vA2, 0, gap / 4, skipped points, tail / 2, ring mask, Z mode.
  std::uint16_t Tail[11] = {};
  std::uint16_t vZ = 0;  // kept in the device, not uploaded

  void Words(std::uint16_t out[kWords]) const;
};

class TZD49 : public TZD41 {
public:
  TZD49();

  int Identify(int load) override;
  int Attach(TXKMDevInfo* info, TPort* port) override;
  void SelectWavelength() override;  // the control word
  double StartOffset() override;
  int SetMeasure() override;
  using TZD41::StartPulses;
  void StartPulses(double dL, int serial, int takt, double sum) override;
  int ReadZero(int a, int b, int c, std::uint32_t* zero, std::uint32_t* noise, std::uint32_t* full) override;
  int LoadBlock(int a, int b, int c, int d, std::uint32_t* values, int wide) override;
  int LoadOverlap(int a, int b, int c, int d, std::uint32_t* values, std::uint32_t e, std::uint32_t f) override;
  int ReadTrace(int a, int b, int n, std::uint32_t* values, std::uint32_t* full, std::uint32_t* limit) override;
  int AfterAttach() override;
  int SectionLength(int section) const override;
  void DelayFromText(TIni& ini) override;

  double PointSpacing() const;
  void PlanOverlaps();
  int UploadParameters();
  int GapPoints(int i, int step) const;
  void SelectOverlap(std::uint8_t value, std::uint8_t code);
  int Command92();
  void CorrectSeams(std::uint32_t* values, int a, int n, int factor);
  int SmoothSeam(std::uint32_t* values, int s, int n, int factor);
  // Reads the model settings file (section Model); false when it cannot be read.
  bool LoadModelSettings(const char* path);

  // The sensors: a converter channel (command 0xA5), the temperature in degrees Celsius
  // and the optical power at the port (dBm; a negative mode gives the raw reading x 8).
  bool ReadAdc(std::uint8_t channel, std::uint16_t* result);
  bool ReadTemperature(double* out);
  bool ReadPower(double* out, int mode);
  // Service 12: the temperature in 0.1 degrees C, 0 when not allowed or no sensor.
  int Temperature10();
  // The data-dependent blocks of the trace from an acquisition.
  void BuildTrace(TLinCode* A, TSorData* T);

  TZdSectionTable Table;
  std::int32_t BlockExponent = 0;
  std::int16_t AdrPrm = 0x3F00;
  double Dly = 0.0;
  TString ModelPath;

  // Calls of the zero read made by every device of the module (the offset it steps).
  static int ZeroReadCounter;

protected:
  void ReadData(TSorData& trace, TRangeView& view) override;
  int OwnService(unsigned char code, int* value, void* record) override;

private:
  int ReadZTrace(int a, int n, std::uint32_t* values, std::uint32_t* full, std::uint32_t* limit);
  int ReadSecondBank(int d, int count, std::uint32_t* odd);
};
