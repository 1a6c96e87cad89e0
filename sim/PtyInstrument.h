#pragma once
// An instrument at the far end of a pseudo-terminal: the program under test opens the
// terminal side (SlavePath) as its serial port; this object holds the other side,
// records every byte that arrives and answers trigger bytes with timed bursts, the way
// a device answers a command in pieces. A thread of its own serves the terminal.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TSimDevice;

class PtyInstrument {
public:
  // Bytes sent delayMs after the previous burst of the same answer (the first burst:
  // after the trigger arrived).
  struct Burst {
    int delayMs = 0;
    std::vector<std::uint8_t> bytes;
  };

  PtyInstrument() = default;
  ~PtyInstrument();
  PtyInstrument(const PtyInstrument&) = delete;
  PtyInstrument& operator=(const PtyInstrument&) = delete;

  // Creates the pseudo-terminal (raw) and starts serving it. False when the system has none.
  bool Open();
  // Stops serving and closes the device side: the terminal side sees a hang-up.
  void Close();
  const std::string& SlavePath() const { return slavePath; }

  // Every arrival of the trigger byte sends the bursts. A later call for the same
  // trigger replaces the answer.
  void Answer(std::uint8_t trigger, std::vector<Burst> bursts);
  // Sends bytes now, unasked.
  void Send(std::vector<std::uint8_t> bytes);
  // From now on every byte that arrives goes to the simulated device, byte by byte, and
  // its answers (and what it sends on its own later) go out at their times; bursts it
  // withdraws are not sent. The trigger answers are no longer used. The device must
  // outlive the serving (Close, or ServeDevice(nullptr)).
  void ServeDevice(TSimDevice* device);
  // Runs f on the served device under the lock (a test looking at or changing the
  // device while the terminal is served).
  template <class F>
  void WithDevice(F f) {
    std::lock_guard<std::mutex> guard(lock);
    f(*device);
  }

  std::vector<std::uint8_t> Received() const;
  void ClearReceived();
  // Waits until at least count bytes have arrived in all; false when timeoutMs passed first.
  bool WaitReceived(std::size_t count, int timeoutMs) const;

private:
  using Clock = std::chrono::steady_clock;

  struct Outgoing {
    std::vector<std::uint8_t> bytes;
    int tag = 0;
  };

  void Serve();
  void Schedule(Clock::time_point start, const std::vector<Burst>& bursts);
  void ScheduleDevice(Clock::time_point start, std::uint8_t byte);  // the device's answer to a byte
  void WriteDue();

  int master = -1;
  std::string slavePath;
  std::thread worker;
  std::atomic<bool> running{false};

  mutable std::mutex lock;
  mutable std::condition_variable arrived;
  std::vector<std::uint8_t> received;
  std::map<std::uint8_t, std::vector<Burst>> answers;
  std::multimap<Clock::time_point, Outgoing> pending;
  TSimDevice* device = nullptr;
  Clock::time_point started = Clock::now();
};
