/*
 * Connects a host to a simulated device through a queue of timed bytes. Write passes each byte to
 * the device and schedules its reply, and reads take bytes from the front, moving the virtual
 * clock to each arrival or to the time-out. Sleep and Reset move the same clock.
 */
#include "sim/MemoryPort.h"

#include <algorithm>

namespace {
constexpr int kDrainLimit = 10000;
}

TMemoryPort::TMemoryPort(TSimDevice& device) : device(device) {}

int TMemoryPort::Open() {
  Error = static_cast<std::uint8_t>(OpenResult);
  opened = OpenResult == kOpen;
  return Error;
}

void TMemoryPort::Close() { opened = false; }

void TMemoryPort::Schedule(std::int64_t start, const std::vector<TSimBurst>& bursts) {
  std::int64_t at = start;
  for (const TSimBurst& burst : bursts) {
    // Delays add up: three bursts of 1 ms arrive 1, 2 and 3 ms after start.
    at += std::max(0, burst.delayMs);
    // Later bytes never overtake earlier ones that arrive at the same time.
    auto place = std::upper_bound(queue.begin(), queue.end(), at,
                                  [](std::int64_t t, const Arrival& a) { return t < a.at; });
    // Inserting invalidates deque iterators, so the place is taken anew from each insert; stepping
    // past it keeps the burst's bytes in order.
    for (std::uint8_t byte : burst.bytes) place = queue.insert(place, Arrival{at, byte, burst.tag}) + 1;
  }
}

void TMemoryPort::DropCancelled() {
  for (int tag : device.TakeCancelled()) {
    if (tag == 0) continue;
    // Bytes that arrived already are in the host's receive buffer: they stay.
    std::erase_if(queue, [&](const Arrival& a) { return a.tag == tag && a.at > now; });
  }
}

void TMemoryPort::Send(const std::vector<std::uint8_t>& bytes, int delayMs) {
  Schedule(now, {TSimBurst{delayMs, bytes}});
}

int TMemoryPort::Reset() {
  if (ResetResult == 0 || !opened) return 0;
  device.ClockMs = now + ResetPulseMs;
  Schedule(now + ResetPulseMs, device.OnReset());
  DropCancelled();
  // Waiting first lets the start-up text arrive, so that the drain below can discard it before the
  // next command.
  now += ResetPulseMs + PostResetWaitMs;
  std::uint8_t byte = 0;
  for (int n = 0; n < kDrainLimit && ReadByte(&byte) != 0; ++n) {
  }
  return 1;
}

int TMemoryPort::Write(const std::uint8_t* buffer, int n) {
  if (!opened || n < 0 || (buffer == nullptr && n > 0)) return 0;
  for (int i = 0; i < n; ++i) {
    written.push_back(buffer[i]);
    device.ClockMs = now;
    Schedule(now, device.OnByte(buffer[i]));
    DropCancelled();
  }
  return 1;
}

int TMemoryPort::ReadOnce(std::uint8_t* buffer, int n) {
  const std::int64_t t = TimeOut > 0 ? TimeOut : 1;
  // The deadline covers the whole call: with a time-out of 100 and bytes due after 60 and 120 ms,
  // one byte is returned and the clock stops at 100.
  const std::int64_t deadline = now + t;
  int got = 0;
  while (got < n) {
    std::int64_t limit = deadline;
    if (got > 0) limit = std::min(limit, now + t);  // the interval since the last byte
    if (queue.empty() || queue.front().at > limit) {
      now = limit;
      break;
    }
    now = std::max(now, queue.front().at);
    buffer[got++] = queue.front().byte;
    queue.pop_front();
  }
  return got;
}

int TMemoryPort::Read(std::uint8_t* buffer, int n) {
  if (!opened || buffer == nullptr) return 0;
  // A negative n accepts up to -n bytes and returns the count. A positive n returns 1 only when
  // all have come; on failure the bytes already read are gone from the queue.
  if (n < 0) return ReadOnce(buffer, -n);
  int got = 0;
  while (got < n) {
    int chunk = ReadOnce(buffer + got, n - got);
    if (chunk == 0) return 0;
    got += chunk;
  }
  return 1;
}

void TMemoryPort::Sleep(int ms) { now += std::max(0, ms); }
