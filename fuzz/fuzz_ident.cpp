// The identification replies: whatever an instrument sends back, in whatever pieces and
// with whatever pauses, the exchange ends in one of its results and writes nothing of the
// device record but the bytes it fills.
//
// The input scripts the instrument: its answer to each byte the host sends (and to each
// reset) is up to two bursts, each a header byte (low 4 bits: count, high 4 bits: delay
// in 60 ms steps) followed by that many bytes. The first input byte sets the port's
// time-out and whether the reset pulse works.
#include <cstdint>
#include <cstring>
#include <vector>

#include "instrument/TXKMDevInfo.h"
#include "plugin/TIdentDevCom.h"
#include "sim/MemoryPort.h"

namespace {

class TScriptedDevice : public TSimDevice {
public:
  TScriptedDevice(const uint8_t* data, size_t size) : data(data), size(size) {}

  std::vector<TSimBurst> OnByte(std::uint8_t) override { return Next(); }
  std::vector<TSimBurst> OnReset() override { return Next(); }

private:
  std::vector<TSimBurst> Next() {
    std::vector<TSimBurst> answer;
    for (int burst = 0; burst < 2 && at < size; ++burst) {
      const uint8_t header = data[at++];
      TSimBurst b;
      b.delayMs = (header >> 4) * 60;
      for (int n = header & 0x0F; n > 0 && at < size; --n) b.bytes.push_back(data[at++]);
      answer.push_back(b);
    }
    return answer;
  }

  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  TScriptedDevice device(data + 1, size - 1);
  TMemoryPort port(device);
  port.SetParams("fuzz", 115200, 50 + (data[0] & 0x7F) * 10);
  port.ResetResult = (data[0] & 0x80) ? 0 : 1;
  if (port.Open() != TPort::kOpen) __builtin_trap();

  TXKMDevInfo record;
  std::memset(static_cast<void*>(&record), 0xEE, sizeof record);
  TIdentDevCom exchange;
  const int result = exchange.GetDevInfo(&port, &record);
  if (result != TIdentDevCom::kIdentified && result != TIdentDevCom::kNoLink && result != TIdentDevCom::kNoStatus &&
      result != TIdentDevCom::kNoInfo)
    __builtin_trap();

  // Bytes 6-7 and everything from 22 on belong to others.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  auto untouched = [bytes](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  };
  if (!untouched(6, 8) || !untouched(22, sizeof record)) __builtin_trap();
  // An identified instrument's clock is its whole part plus at most 65535 steps of 0.00002.
  if (result == TIdentDevCom::kIdentified && !(record.Clock >= 0 && record.Clock < 256 + 65536 * 0.00002))
    __builtin_trap();
  return 0;
}
