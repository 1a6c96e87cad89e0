#pragma once
// A simulated QN-4 handheld reflectometer: the identification exchange, then its text
// command set, each command four letters followed by byte-coded arguments, numbers high
// byte first:
//   INFO                          -> its self-description: CR LF INI text ending in a zero
//                                    byte, one burst of at most 255 bytes
//   SETP wl mode range16 pulse16 sweeps16
//                                 -> points16 a b 0x06 (point spacing 2 x TAKT x b / a ns;
//                                    an instrument that answers a = 0 has no spacing and
//                                    counts 0 points)
//   MEAS                          -> a word (the chunk time in ms), then, every chunk time,
//                                    a chunk report: chunks16 0x06, until CALC, SETP or
//                                    MEAS ends the run
//   DATA mode start16 step16 count16
//                                 -> count values and 0x06; mode 0: 32-bit sums of the
//                                    sweeps done, mode 1: 16-bit levels, mode 2: IEEE
//                                    singles, all most significant byte first; the values
//                                    are whole even when the last byte is another one
//   CALC                          -> 0x06, and the run stops
// The identification bytes 0x80, 0x08 and 0x50 are told from command letters by their
// position: only where a command begins ('P' = 0x50 also ends "SETP").
//
// The trace is the fibre model's, laid on the instrument's axis: point i lies i x the
// point spacing (two-way time) from the start. Levels go out so that the driver's
// conversion of each mode gives back the fibre's levels.
//
// Choices where the instrument is not described: the range argument counts units of
// 4 x TAKT ns and the point count is the range over the spacing (at most 65535); a chunk
// lasts sweeps x range time; reports stop when CALC, a new SETP or a new MEAS arrives;
// values asked for past the last point repeat the last point; mode 0 sums carry a
// baseline of Baseline counts per sweep; unknown bytes and words are ignored.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/FibreModel.h"
#include "sim/IdentDevice.h"
#include "sim/SimFault.h"

class TQn4Device : public TIdentDevice {
public:
  // One command as it arrived: its word and its argument bytes.
  struct TCommand {
    std::string word;
    std::vector<std::uint8_t> args;
  };
  // The faults that are not about one answer's bytes.
  enum : std::uint8_t { kNak = 0x15 };

  TQn4Device();

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override;

  // The INFO text the device sends (a zero byte is added; the burst is cut at 255 bytes).
  std::string InfoText;
  static std::string DefaultInfoText();

  // What the instrument does.
  TFibreDescription Fibre;      // the fibre at the far end
  double Takt = 12.5;           // ns, as INFO tells it
  std::uint8_t DividerA = 1;
  std::uint8_t DividerB = 1;
  int PointsOverride = 0;       // not 0: the point count SETP answers
  int ChunkPeriodMs = 0;        // not 0: the chunk time instead of sweeps x range time
  int MaxReports = 200;         // chunk reports of one run at most
  double Baseline = 100;        // mode 0: counts per sweep under the signal
  int AnswerDelay = 1;          // ms before each reply

  // Faults: an answer's bytes per command word ("INFO", "SETP", "MEAS", "DATA", "CALC",
  // and "WAIT" for the chunk reports), the acknowledgement of a word's answers replaced by
  // kNak, and a number of next DATA requests that get no answer.
  void SetWordFault(const std::string& word, TSimFault fault) { wordFaults[word] = fault; }
  void SetWrongAck(const std::string& word, bool on) { wrongAck[word] = on; }
  int SilentDataReplies = 0;

  // What the host sent, in order, and the state of the last set-up.
  std::vector<TCommand> Commands;
  int Points() const { return points; }
  double SpacingNs() const { return spacingNs; }
  int SweepsPerChunk() const { return sweeps; }
  int Mode() const { return mode; }
  // Chunks done at the runner's clock in the current (or last) run.
  int ChunksDone() const;
  // The fibre level (dB) the device shows at point i of the current set-up.
  double LevelAt(int i);

protected:
  // Numbers on the line: 16- and 32-bit words, high byte first.
  static void PutWord(std::vector<std::uint8_t>& out, std::uint32_t v);
  static void PutLong(std::vector<std::uint8_t>& out, std::uint32_t v);

private:
  std::vector<TSimBurst> Execute();
  std::vector<TSimBurst> Reply(const std::string& word, std::vector<std::uint8_t> bytes);
  std::vector<TSimBurst> SetUp();
  std::vector<TSimBurst> Start();
  std::vector<TSimBurst> Data();
  std::vector<TSimBurst> Stop();
  void EndRun();
  void MakeLevels();
  std::uint8_t Ack(const std::string& word) const;
  static std::size_t ArgumentCount(const std::string& word);

  std::map<std::string, TSimFault> wordFaults;
  std::map<std::string, bool> wrongAck;
  std::string word;                 // letters of the command being received
  std::vector<std::uint8_t> args;   // its arguments so far
  std::size_t expected = 0;         // argument bytes still to come

  // The set-up and the run.
  int wavelength = 0;
  int mode = 2;
  int rangeUnits = 0;
  int pulse = 0;
  int sweeps = 1;
  int points = 0;
  double spacingNs = 0;
  int periodMs = 1;
  int runTag = 0;
  bool running = false;
  std::int64_t runStart = 0;
  int stoppedChunks = 0;
  std::vector<double> levels;       // per point, dB
  bool levelsValid = false;
};
