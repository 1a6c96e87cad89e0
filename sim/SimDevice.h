#pragma once
// The device side of a simulated instrument as a link sees it: bytes in, timed bursts
// out. The same device runs on the in-memory port (virtual time) and on a
// pseudo-terminal (real time).
#include <cstdint>
#include <vector>

// Bytes the device sends delayMs after the previous burst of the same answer (the first
// burst: after the byte that caused it arrived).
struct TSimBurst {
  int delayMs = 0;
  std::vector<std::uint8_t> bytes;
  int tag = 0;  // not 0: the device may withdraw the burst before it is sent (Cancel)
};

class TSimDevice {
public:
  virtual ~TSimDevice() = default;
  // A byte from the host arrived; the answer it causes, if any.
  virtual std::vector<TSimBurst> OnByte(std::uint8_t byte) = 0;
  // The host pulsed the reset line; what the device says while it restarts.
  virtual std::vector<TSimBurst> OnReset() { return {}; }

  // Tags the device withdrew since the last call: the runner drops every burst of those
  // tags that has not been sent yet. Asked after each OnByte and OnReset.
  std::vector<int> TakeCancelled() {
    std::vector<int> tags;
    tags.swap(cancelled);
    return tags;
  }

  // The runner's clock (ms), set before each OnByte and OnReset, so that a device that
  // works on its own over time (averaging, reporting chunks) knows how far it got.
  std::int64_t ClockMs = 0;

protected:
  // What the device scheduled with this tag and has not sent yet is not sent.
  void Cancel(int tag) { cancelled.push_back(tag); }

private:
  std::vector<int> cancelled;
};
