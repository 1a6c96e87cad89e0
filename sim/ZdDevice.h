#pragma once
// The device side of a ZD reflectometer on top of the simulated DSP memories:
// identification (type and status, the status choosing the memory-access form), the
// device text in program memory (three characters to a word), the optical unit's serial
// memory in pages, control words, the parameter block taken from data memory (0x91),
// chunks of sweeps that fill the trace memory from a signal, and the reads of that
// memory (0x76 block, overlap and compressed overlap reads, 0x78 zero and 0x7A noise).
//
// Choices where the instrument is not described:
// - The trace memory holds the sum of every sample since the last parameter block, by
//   bank (the overlap code last selected, 0 before any) and absolute address. A chunk
//   adds sweeps x Sum x ADC sample to every stored sample; the ADC sample of trace point
//   P is FullScale x (1 - Signal[P]) (a strong signal gives a small sum), Signal 0 past
//   the end of the vector.
// - Trace points are laid out over the sections of the block in table order, each
//   section followed by the gap the host expects (GapPoints with the device's lsT); with
//   TagSections the first sample of each section holds TagSum instead.
// - In Z mode (block word 42) the sections hold the even samples; the odd ones are packed
//   20 bits each into the program words (from 8192) and data words of the two banks the
//   preliminary block names, each sum shifted right by the block exponent that the host
//   writes (negated) into word 43 at each chunk start, as it stands when the bank is
//   selected; bits above the 20 are dropped.
//   The banks hold the odd sample of each stored point one after the other: the gaps
//   between sections store nothing, so the banks run on without them.
// - In Z mode command 0x92 switches the block and overlap reads to the odd samples: the
//   address that holds even sample 2P then gives sample 2P + 1 (the pairing of the
//   second banks); a second 0x92 switches back, and so does a new parameter block.
// - Overlap reads send each sum shifted right by the request's shift; a value that does
//   not fit 16 bits is saturated and sent as 0xFFFF and a run length.
// - Checksums follow block and overlap replies when the program status is 104 or more.
// - The receiver's output is the zero level plus the optical signal, clipped to the
//   converter's range: y = min(z + g x Signal[P], 1), and the ADC sample is
//   FullScale x (1 - y). Form 0 moves z with the offset DAC (command 0xA3, mode 1):
//   z = (DAC - DacAtZero) / DacSpan, clipped to 0..1, linear as the calibration
//   expects; before any DAC write and in forms 1 and 2 z is ZeroFixed. g is
//   10^(-0.2 |GainStepDb|) while the control word's gain bit (4, the low gain the extra
//   passes use) is set, else 1. A control word with bit 7 set (pulse code 0, as the
//   zero-level measurement sends) fires no laser: Signal counts as 0.
// - The converter channels (0xA5) answer from AdcChannels (AdcReading for others); the
//   temperature sensor answers 0xB3 with 8 bytes and the 0x00 after it with 9, the first
//   two the signed raw value SensorRaw, low byte first.
// - Live mode: 0x05 with a count starts it and echoes the count; a 0x00 outside a wait
//   or sensor read stops it.
// - The wait signal comes ChunkMs after the chunk start: form 0 a byte (then 0x00 asks
//   the count), forms 1 and 2 the count as a word; the count is the accumulations since
//   the block was taken.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/DspDevice.h"

class TZdDevice : public TDspDevice {
public:
  TZdDevice();

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override;

  int AccessForm() const { return Status > 106 ? 2 : Status > 101 ? 1 : 0; }
  int UnitKind() const { return AccessForm() == 2 ? 2 : 1; }
  // Writes the text into program memory at the address the information reply gives.
  void SetDeviceText(const std::string& text);
  // The unit memory image: "00", CRC-16 high byte first, the text and its NUL.
  enum UnitFault { kUnitOk = 0, kBadCrc = 1, kNoMark = 2, kNoNul = 4 };
  static std::vector<std::uint8_t> UnitImage(const std::string& text, int faults = kUnitOk, std::size_t size = 4096);
  // The first stored sample's place of each section in the trace (as the host reads it).
  std::vector<int> SectionStarts() const;
  // The sum stored for trace point P (even samples in Z mode).
  std::uint32_t StoredSum(int bank, int address) const;

  // Instrument description.
  std::vector<std::uint8_t> UnitMemory;
  int MissingPage = -1;           // page address (before folding) that gets no reply
  std::array<std::uint8_t, 8> StatusRecord{};
  std::uint8_t SwitchRegister = 0x5A;
  std::uint16_t AdcReading = 0x8000;
  int AdcFullScale = 4095;
  int lsT = 6;
  std::vector<double> Signal;     // per trace point, 0..1
  // When above 0: Signal is a time series of that many clock ticks a sample, and trace
  // point P of a chunk is sampled at the block's start offset + P x the sampling step, so
  // a later start (a further sampling phase) sees the signal later.
  int SignalTicks = 0;
  bool TagSections = false;
  std::uint32_t TagSum = 0x00ABCDEF;
  int ChunkMs = 5;
  std::uint16_t AdrPrm = 0x3F00;

  double ZeroFixed = 0.0;
  int DacAtZero = 16384;
  double DacSpan = 65536;
  double GainStepDb = 0;
  std::map<std::uint8_t, std::uint16_t> AdcChannels;
  std::int16_t SensorRaw = 0;
  // The zero level as a fraction of full scale and the receiver output of a sample.
  double ZeroFraction() const;
  double Output(std::size_t sample) const;

  // Faults.
  bool Silent91 = false;
  std::uint8_t Reply91 = 7;
  bool SilentWait = false;
  int CorruptChecksums = 0;       // the next block/overlap replies with a wrong checksum
  int SilentTraceReads = 0;       // the next block/overlap reads with no reply
  std::vector<std::uint16_t> OverlapWords;  // when set: the words of the next overlap reply
  std::array<std::uint16_t, 3> OverlapPositions{};  // compressed overlap reply

  // What the host did.
  std::vector<std::uint16_t> ControlWords;
  std::vector<std::uint8_t> ChannelModes;
  std::vector<std::uint8_t> OverlapCodes;
  std::vector<std::vector<std::uint16_t>> Blocks;  // every parameter block taken
  std::vector<std::vector<std::uint8_t>> ChunkStarts;
  std::vector<std::vector<std::uint8_t>> TraceRequests;  // 0x76/0x78/0x7A with arguments
  std::vector<std::pair<int, int>> DacWrites;
  std::vector<std::uint8_t> AdcAsked;
  bool SilentAdc = false;
  bool SilentSensor = false;
  bool LiveMode = false;
  std::uint16_t LiveCount = 0;
  int OffsetDac = -1;  // -1: never written
  std::uint32_t Accumulations = 0;
  std::uint32_t Sweeps = 0;

private:
  std::vector<TSimBurst> Run();
  std::vector<TSimBurst> Chunk(int takt, int sum, int accumulations);
  std::vector<TSimBurst> BlockRead();
  std::vector<TSimBurst> OverlapRead();
  std::vector<TSimBurst> ZeroRead(bool noise);
  void Fill();
  std::uint32_t SumAt(int bank, int address, int shift) const;
  TSimBurst Reply(std::vector<std::uint8_t> bytes) const { return TSimBurst{AnswerDelayMs, std::move(bytes)}; }
  // The reply of a block or overlap read: its bytes, then (from status 104) the checksum's
  // low 16 bits, spoiled while CorruptChecksums lasts.
  TSimBurst ReadReply(std::vector<std::uint8_t> bytes, std::uint32_t check);

  std::uint8_t zdCommand = 0;
  std::size_t zdExpected = 0;
  std::vector<std::uint8_t> zdArgs;
  int switchStep = 0;
  bool waitPending = false;
  bool sensorPending = false;  // form 0: the signal byte was sent, 0x00 asks the count
  int bank = 0;
  int sampleSum = 1;
  bool oddReads = false;  // 0x92: Z-mode reads give the odd samples
  std::map<int, std::vector<std::uint32_t>> memory;  // bank -> 16384 sums
  std::map<int, std::vector<std::uint32_t>> packedP, packedD;  // Z mode second banks
};
