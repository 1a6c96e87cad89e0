#pragma once
// Faults a simulated device can be told to show in one answer: say nothing, stop short,
// send noise first, or answer late.
#include <cstdint>
#include <vector>

#include "sim/SimDevice.h"

struct TSimFault {
  enum Kind {
    kNone,
    kSilent,   // no answer at all
    kShort,    // only the first `value` bytes of the answer
    kGarbage,  // `value` bytes of noise before the answer
    kDelay,    // the answer `value` ms later than usual
  };
  Kind kind = kNone;
  int value = 0;

  static TSimFault Silent() { return {kSilent, 0}; }
  static TSimFault Short(int bytes) { return {kShort, bytes}; }
  static TSimFault Garbage(int bytes) { return {kGarbage, bytes}; }
  static TSimFault Delay(int ms) { return {kDelay, ms}; }
};

// The answer as the fault changes it. Noise bytes are a fixed pattern, so runs repeat.
std::vector<TSimBurst> ApplyFault(const TSimFault& fault, std::vector<TSimBurst> answer);
