#pragma once
// A port whose other end is a simulated device in the same process, on a virtual clock:
// waiting costs no real time, so a test of a time-out runs in microseconds and gives
// the same result on every machine. Reads follow the serial line's rules (the port
// time-out as the interval between bytes and as the total of one read), reset pulses
// the device and drains what it says while restarting.
#include <cstdint>
#include <deque>
#include <vector>

#include "instrument/TPort.h"
#include "sim/SimDevice.h"

class TMemoryPort : public TPort {
public:
  explicit TMemoryPort(TSimDevice& device);

  int Open() override;
  void Close() override;
  int Reset() override;
  int Write(const std::uint8_t* buffer, int n) override;
  int Read(std::uint8_t* buffer, int n) override;
  void Sleep(int ms) override;
  int GetBlockSize() override { return BlockSize; }

  // The virtual clock, ms since the port was made.
  std::int64_t NowMs() const { return now; }
  // Bytes the device sends unasked, delayMs from now.
  void Send(const std::vector<std::uint8_t>& bytes, int delayMs = 0);
  // Every byte the host wrote, in order.
  const std::vector<std::uint8_t>& Written() const { return written; }
  // Bytes sent by the device and not read yet.
  std::size_t Pending() const { return queue.size(); }

  // Behaviour of the link itself.
  int OpenResult = kOpen;      // error byte Open leaves
  int ResetResult = 1;         // 0: the reset pulse fails
  int BlockSize = 0;           // what GetBlockSize answers
  int ResetPulseMs = 300;
  int PostResetWaitMs = 800;

private:
  struct Arrival {
    std::int64_t at;
    std::uint8_t byte;
    int tag;
  };
  void Schedule(std::int64_t start, const std::vector<TSimBurst>& bursts);
  // Drops the withdrawn bursts' bytes that have not arrived yet.
  void DropCancelled();
  // One read of up to n bytes under the time-out rules: the count (0: nothing came).
  int ReadOnce(std::uint8_t* buffer, int n);

  TSimDevice& device;
  bool opened = false;
  std::int64_t now = 0;
  std::deque<Arrival> queue;  // ordered by arrival time
  std::vector<std::uint8_t> written;
};
