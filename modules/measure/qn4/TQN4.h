#pragma once
// The QN-4 handheld reflectometer: four-letter text commands ("INFO", "SETP", "MEAS",
// "DATA", "CALC") with byte-coded arguments, replies big-endian and mostly ended by the
// acknowledgement 0x06. The instrument averages by itself; the driver starts chunks of
// sweeps, waits for the chunk reports, reads the sums or levels back and builds the trace.
//
// Each exchange is its own virtual operation, so that an instrument with the same command
// set and other link habits (the ZTQ) derives from this class and changes only those.
// Every operation that talks to the instrument does nothing while the error byte is set.
#include <cstdint>

#include "core/text/TString.h"
#include "modules/measure/common/TDeviceDSP.h"
#include "modules/measure/common/TLinCode.h"

class TPort;
class TRangeView;
class TSorData;
class TUnitOTDR;
class TParametersMF;

class TQN4 : public TDeviceDSP {
public:
  static constexpr std::uint8_t kAck = 0x06;
  static constexpr int kInfoSize = 256;        // INFO reply room, with its terminator
  static constexpr int kDataAttempts = 4;      // one DATA request and three repeats
  static constexpr int kDrainLimit = 65536;    // stale bytes dropped before a SETP at most

  TQN4();
  ~TQN4() override;

  // The step protocol and the services run the QN-4 way.
  int Attach(TXKMDevInfo* info, TPort* port) override;
  int ServiceFunction(unsigned char code, int* value, void* record) override;
  int InitMeasure(TSorData* trace, char averaged) override;
  int MeasStep(TSorData* trace, TRangeView* view, int* state) override;

  // Exchanges with the instrument.
  virtual void SendText(const char* text);
  // byte null: one byte is read from the port. 1 for the acknowledgement; 0 and error 1
  // when no byte came, error 22 for another byte.
  virtual int CheckAck(const std::uint8_t* byte = nullptr);
  virtual int OpenPort();
  // text has room for kInfoSize bytes. The count of bytes received, 0 when none came.
  virtual int QueryInfo(char* text);
  virtual void ParseInfo(const char* text);
  virtual void SetParameters();
  // The two halves of SetParameters that every instrument of the family shares: SETP with
  // its arguments (the wavelength sent becomes the unit's current module), and the point
  // count and clock dividers of its answer taken (a divider A of 0 leaves the spacing as it
  // was; the trace is then not built).
  void SendSetParameters();
  void TakeSetup(std::uint16_t points, std::uint8_t dividerA, std::uint8_t dividerB);
  virtual void StartMeasure();
  virtual void WaitChunk();
  virtual void StopAveraging();
  // view null: the whole trace at full density (the last read of a pass).
  virtual void ReadData(const TRangeView* view);
  virtual void ReadDataBlock(int mode, int start, int step, int count, TDimCode& part);
  // A 16-bit value from two given bytes (first high) or, bytes null, from the port.
  virtual int ReadWordBE(std::uint16_t* out, const std::uint8_t* bytes = nullptr);
  // Four bytes in the order received, most significant first, as an IEEE single.
  static float ReadFloat(const std::uint8_t* bytes);
  // Stops a run that was left reporting (a stop by the user sends no CALC) and drops
  // what the instrument sent unasked and nobody read, so that the next reply is read from
  // its first byte.
  virtual void DiscardStaleInput();

  // The point at time t (ns, two-way), held to 0..points; 0 while the spacing is unknown.
  int TimeToIndex(double t) const;
  // Calibration offset of the unit module the instrument measures with (0 when the unit
  // has no such module).
  double ModuleDelay(int index) const;

  // Measurement preparation and trace assembly (virtual: the ZTQ prepares and fills some
  // fields its own way).
  virtual int LoadMeasParams(TSorData* trace, bool fast, const char* path);
  // The first part of LoadMeasParams: a fresh set read from the parameter file (its flags
  // from the MEAS section when it has no Flags section), which must be this instrument's
  // and unit's. False when the load goes no further: an earlier error, no file (the set
  // keeps its initial values), or a file for another instrument (error set).
  bool ReadParameterFile(const char* path);
  virtual void TakeParameters();
  void PrepareTrace(const TParametersMF& set, TSorData* trace);
  virtual void BuildTrace();
  virtual void FillSupplierParams();

  // Estimates: seconds for n sweeps, and the chunks of averaging that fit x seconds.
  using TDeviceDSP::EstimateTime;
  double EstimateTime(const TParametersMF& set, double n);
  int AveragesForTime(const TParametersMF& set, double x);

  // Fields of the instrument, with their values before the first attach.
  TString PortType = "USB";
  int Rate = 115200;
  TPort* QnPort = nullptr;
  TString InformationText;
  double Clock = 12.5;          // TAKT, ns
  double PointSpacing = 0;      // ns, two-way; 2 x TAKT x b / a after each SETP
  int WavelengthByte = 0;
  int DataMode = 0;
  double Range = 50000;         // ns
  double PulseNs = 30;
  int SweepsPerChunk = 4095;
  int ChunksDone = 1;
  int Granularity = 64;
  int Points = 15000;
  int DividerA = 1;
  int DividerB = 1;
  int OuterStep = 10;
  std::uint16_t ExpectedDuration = 0;
  TUnitOTDR* OwnUnit;
  TLinCode Accumulator;
  TSorData* OwnTrace;
  TString ModelFilePath;
  TString MFIDText;
  TString OTDRText;
  double ConversionGroupIndex = 1.475;
  // A run was started (MEAS) and not closed by an acknowledged CALC: its chunk reports may
  // still be on their way.
  bool RunReporting = false;

protected:
  // The shared frame's step hooks: this instrument runs its own step protocol instead.
  void StartMeasure(TSorData*) override {}
  bool WaitStep() override { return false; }
  void ReadData(TSorData&, TRangeView&) override {}
  void StartPulses() override {}
  const char* MeasFilePath() const override { return Record.MeasFile; }
  std::uint16_t DeviceType() const override { return Record.DevType; }
  TUnitOTDR* Unit() override { return OwnUnit; }
  TString* NameText() override { return &MFIDText; }
  TString* SerialText() override { return &OTDRText; }
  int TraceCapacity() const override { return Points; }

  bool Failed() const { return error != 0; }
};
