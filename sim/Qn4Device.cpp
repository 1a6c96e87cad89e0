/*
 * Plays the instrument's side of a four-letter command protocol, fed one byte at a time. Bytes
 * collect into a word and then its arguments; the completing byte runs the command and returns its
 * timed answer. SETP fixes the point count, spacing and chunk time that MEAS and DATA work from,
 * MEAS schedules a whole run of reports in advance, and SETP, MEAS and CALC each end a run in
 * progress. Replies pass through the configured word faults on their way out.
 */
#include "sim/Qn4Device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "core/sor/TSorBlockFixedParameters.h"

namespace {

// The caller makes sure that at + 1 is inside args; Execute runs only once the full argument count
// has arrived.
int Word(const std::vector<std::uint8_t>& args, std::size_t at) { return (args[at] << 8) | args[at + 1]; }

bool IsLetter(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

}  // namespace

void TQn4Device::PutWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void TQn4Device::PutLong(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutWord(out, v >> 16);
  PutWord(out, v & 0xFFFF);
}

TQn4Device::TQn4Device() : InfoText(DefaultInfoText()) {
  DevType = 720;
  SerialNumber = 42;
  Fibre.length = 3;
  Fibre.attenuation = 0.35;
  Fibre.groupIndex = 1.475;
  Fibre.wavelength = 1310;
  Fibre.launchLevel = -4;
  Fibre.noise = false;
}

std::string TQn4Device::DefaultInfoText() {
  return "MFID=QN-4 Sim\r\nOMID=SMD/1310/1550\r\nOTDR=QN4-0042\r\nTAKT=12.5\r\n"
         "AWL0=1312\r\nAWL1=1551\r\nDT0=0\r\nDT1=0\r\nTPM0=20000\r\nTPM1=20000\r\nLMM0=120\r\nLMM1=120\r\n"
         "SN=Simulated\r\nFW=1.07\r\nAU=2.3\r\nCON=FC/APC\r\n[Unit]\r\nTL=2\r\n";
}

// SETP has two single bytes and three words, 2 + 3 x 2 = 8; DATA has one byte and three words, 1 +
// 3 x 2 = 7.
std::size_t TQn4Device::ArgumentCount(const std::string& w) {
  if (w == "SETP") return 8;
  if (w == "DATA") return 7;
  return 0;
}

std::vector<TSimBurst> TQn4Device::OnByte(std::uint8_t byte) {
  // Argument bytes are taken whatever their value, so 0x50 or a letter among them starts nothing
  // new.
  if (expected > 0) {
    args.push_back(byte);
    return --expected == 0 ? Execute() : std::vector<TSimBurst>{};
  }
  if (word.empty()) {
    // Where a command begins, the identification bytes are commands of their own.
    if (byte == kPing || byte == kStatus || byte == kInfo) return Answer(byte);
    if (IsLetter(byte)) word += static_cast<char>(byte);
    return {};
  }
  if (!IsLetter(byte)) {  // not a command after all: start over with this byte
    word.clear();
    // The word is empty now, so this call goes one level deep at most.
    return OnByte(byte);
  }
  word += static_cast<char>(byte);
  if (word.size() < 4) return {};
  if (word != "INFO" && word != "SETP" && word != "MEAS" && word != "DATA" && word != "CALC") {
    word.clear();
    return {};
  }
  expected = ArgumentCount(word);
  return expected == 0 ? Execute() : std::vector<TSimBurst>{};
}

std::vector<TSimBurst> TQn4Device::Execute() {
  Commands.push_back({word, args});
  // The parser state is reset before the command runs, but args stays filled until the end because
  // SetUp and Data read it.
  const std::string w = word;
  word.clear();
  expected = 0;
  std::vector<TSimBurst> answer;
  if (w == "INFO") {
    std::vector<std::uint8_t> text(InfoText.begin(), InfoText.end());
    text.push_back(0);
    if (text.size() > 255) text.resize(255);
    answer = Reply(w, std::move(text));
  } else if (w == "SETP") {
    answer = SetUp();
  } else if (w == "MEAS") {
    answer = Start();
  } else if (w == "DATA") {
    answer = Data();
  } else if (w == "CALC") {
    answer = Stop();
  }
  args.clear();
  return answer;
}

std::uint8_t TQn4Device::Ack(const std::string& w) const {
  auto it = wrongAck.find(w);
  return it != wrongAck.end() && it->second ? kNak : 0x06;
}

std::vector<TSimBurst> TQn4Device::Reply(const std::string& w, std::vector<std::uint8_t> bytes) {
  auto fault = wordFaults.find(w);
  std::vector<TSimBurst> answer{TSimBurst{AnswerDelay, std::move(bytes)}};
  return fault == wordFaults.end() ? answer : ApplyFault(fault->second, std::move(answer));
}

int TQn4Device::ChunksDone() const {
  if (!running) return stoppedChunks;
  // With a run started at 1000 ms, a clock of 1950 and a period of 300, 950 / 300 gives 3 chunks.
  std::int64_t done = (ClockMs - runStart) / std::max(periodMs, 1);
  return static_cast<int>(std::clamp<std::int64_t>(done, 0, MaxReports));
}

void TQn4Device::EndRun() {
  if (!running) return;
  // Read the count while running is still true; afterwards ChunksDone returns stoppedChunks
  // itself. The frozen count lets DATA deliver the sums of a stopped run.
  stoppedChunks = ChunksDone();
  running = false;
  Cancel(runTag);
}

std::vector<TSimBurst> TQn4Device::SetUp() {
  EndRun();
  wavelength = args[0];
  mode = args[1];
  rangeUnits = Word(args, 2);
  pulse = Word(args, 4);
  sweeps = Word(args, 6);
  if (DividerA != 0) spacingNs = 2.0 * Takt * DividerB / DividerA;
  // With Takt 12.5 and both dividers 1 the spacing is 25 ns; 1000 range units make 50000 ns, so
  // 2000 points, and 1000 sweeps take 50 ms.
  const double rangeNs = rangeUnits * 4.0 * Takt;
  if (PointsOverride > 0) {
    points = std::min(PointsOverride, 65535);
  } else {
    points = spacingNs > 0 ? static_cast<int>(std::min(65535.0, std::trunc(rangeNs / spacingNs))) : 0;
  }
  periodMs = ChunkPeriodMs > 0 ? ChunkPeriodMs : std::max(1, static_cast<int>(std::lround(sweeps * rangeNs * 1e-6)));
  // The levels are computed again at the next LevelAt. A change to Fibre after that shows only
  // once another SETP has arrived.
  levelsValid = false;
  std::vector<std::uint8_t> reply;
  PutWord(reply, static_cast<std::uint32_t>(points));
  reply.push_back(DividerA);
  reply.push_back(DividerB);
  reply.push_back(Ack("SETP"));
  return Reply("SETP", std::move(reply));
}

std::vector<TSimBurst> TQn4Device::Start() {
  EndRun();
  auto fault = wordFaults.find("MEAS");
  // A silent MEAS still ends the old run but starts no new one.
  if (fault != wordFaults.end() && fault->second.kind == TSimFault::kSilent) return {};
  std::vector<std::uint8_t> reply;
  PutWord(reply, static_cast<std::uint32_t>(std::min(periodMs, 65535)));
  std::vector<TSimBurst> answer = Reply("MEAS", std::move(reply));
  running = true;
  runStart = ClockMs;
  stoppedChunks = 0;
  // A fresh tag per run keeps a withdrawal from touching a later run's reports; it starts at 1, as
  // 0 marks bursts that cannot be withdrawn.
  runTag = runTag + 1;
  // Every report of this run is scheduled now and withdrawn when the run ends.
  auto reportFault = wordFaults.find("WAIT");
  int previous = AnswerDelay;
  for (int k = 1; k <= MaxReports; ++k) {
    std::vector<std::uint8_t> report;
    PutWord(report, static_cast<std::uint32_t>(k));
    report.push_back(Ack("WAIT"));
    // Delays count from the previous burst: with a period of 50 and an AnswerDelay of 1, the first
    // report waits 49 ms and the following ones 50.
    std::vector<TSimBurst> one{TSimBurst{k * periodMs - previous, std::move(report), runTag}};
    previous = k * periodMs;
    if (reportFault != wordFaults.end()) {
      int delay = one.front().delayMs;
      one = ApplyFault(reportFault->second, std::move(one));
      if (one.empty()) {
        // Taking the delay off restores the old value: if report 1 is dropped, previous is 1 again
        // and report 2 waits 99 ms.
        previous -= delay;  // the next report keeps its time
        continue;
      }
      // Noise put in by the fault carries tag 0; without the run's tag it would survive the
      // withdrawal.
      for (TSimBurst& b : one) b.tag = runTag;
    }
    for (TSimBurst& b : one) answer.push_back(std::move(b));
  }
  return answer;
}

std::vector<TSimBurst> TQn4Device::Stop() {
  EndRun();
  return Reply("CALC", {Ack("CALC")});
}

void TQn4Device::MakeLevels() {
  // Set first, so that an empty or refused result is kept and not computed again for every point.
  levelsValid = true;
  levels.clear();
  if (points <= 0 || !(spacingNs > 0)) return;
  TFibreDescription d = Fibre;
  if (pulse > 0) d.pulseWidth = pulse;
  // For example, 25 ns two-way is 12.5 ns one-way, which is 125 units.
  d.spacingTime = spacingNs * 5;  // two-way ns into one-way 100 ps units
  d.rangeKm = TimeToDistance((points + 2) * d.spacingTime, d.groupIndex);
  try {
    levels = SimulateFibreLevels(d).levels;
  } catch (const std::invalid_argument&) {
    // A description the model refuses gives a flat trace at -60 dB, so DATA still answers in full.
    levels.assign(static_cast<std::size_t>(points), -60.0);
  }
}

double TQn4Device::LevelAt(int i) {
  if (!levelsValid) MakeLevels();
  if (levels.empty()) return -60.0;
  i = std::clamp(i, 0, static_cast<int>(levels.size()) - 1);
  return levels[static_cast<std::size_t>(i)];
}

std::vector<TSimBurst> TQn4Device::Data() {
  if (SilentDataReplies > 0) {
    --SilentDataReplies;
    return {};
  }
  const int m = args[0];
  const int start = Word(args, 1);
  const int step = Word(args, 3);
  const int count = Word(args, 5);
  const double sweepsDone = double(sweeps) * ChunksDone();
  std::vector<std::uint8_t> reply;
  reply.reserve(static_cast<std::size_t>(count) * 4 + 1);
  for (int k = 0; k < count; ++k) {
    // Positions past the last point repeat it.
    const int p = std::min(start + k * step, std::max(points - 1, 0));
    const double level = LevelAt(p);
    if (m == 0) {
      // At level -18.067 the exponent is 0 and b is 1; with a Baseline of 100 and 300 sweeps done
      // the sum is 30300. Before the first chunk it is 0.
      const double b = std::min(4095.0, std::pow(10.0, (level + 32.767 - 14.7) / 5));
      const double sum = std::round(sweepsDone * (Baseline + b));
      PutLong(reply, static_cast<std::uint32_t>(std::clamp(sum, 0.0, 4294967295.0)));
    } else if (m == 1) {
      // A level of -4 goes out as 32028; levels below -36.028 are held at 0.
      PutWord(reply, static_cast<std::uint32_t>(std::clamp(std::round(36028 + 1000 * level), 0.0, 65535.0)));
    } else {
      PutLong(reply, std::bit_cast<std::uint32_t>(static_cast<float>(36.028 + level)));
    }
  }
  reply.push_back(Ack("DATA"));
  return Reply("DATA", std::move(reply));
}
