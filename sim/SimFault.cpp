/*
 * Rewrites one answer's bursts to show a fault, passing them through unchanged when there is none.
 */
#include "sim/SimFault.h"

#include <cstddef>

std::vector<TSimBurst> ApplyFault(const TSimFault& fault, std::vector<TSimBurst> answer) {
  switch (fault.kind) {
    case TSimFault::kNone:
      return answer;
    case TSimFault::kSilent:
      return {};
    case TSimFault::kShort: {
      // The count runs across bursts: 4 bytes of two 3-byte bursts leave 3 and 1, and later bursts
      // are dropped.
      std::size_t left = fault.value > 0 ? static_cast<std::size_t>(fault.value) : 0;
      std::vector<TSimBurst> cut;
      for (TSimBurst& burst : answer) {
        if (left == 0) break;
        if (burst.bytes.size() > left) burst.bytes.resize(left);
        left -= burst.bytes.size();
        cut.push_back(std::move(burst));
      }
      return cut;
    }
    case TSimFault::kGarbage: {
      TSimBurst noise;
      for (int i = 0; i < fault.value; ++i) noise.bytes.push_back(static_cast<std::uint8_t>(0xA5 ^ (i * 37)));
      if (!answer.empty()) {
        // The noise takes over the first delay, so the real answer follows it at once instead of
        // waiting twice.
        noise.delayMs = answer.front().delayMs;
        answer.front().delayMs = 0;
      }
      answer.insert(answer.begin(), std::move(noise));
      return answer;
    }
    case TSimFault::kDelay:
      if (!answer.empty()) answer.front().delayMs += fault.value;
      return answer;
  }
  return answer;
}
