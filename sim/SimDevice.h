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
};

class TSimDevice {
public:
  virtual ~TSimDevice() = default;
  // A byte from the host arrived; the answer it causes, if any.
  virtual std::vector<TSimBurst> OnByte(std::uint8_t byte) = 0;
  // The host pulsed the reset line; what the device says while it restarts.
  virtual std::vector<TSimBurst> OnReset() { return {}; }
};
