// The QN-4 driver's reading of the instrument: whatever the instrument answers to INFO,
// SETP, MEAS and DATA, and whatever it sends unasked, the driver ends each exchange with a
// result or an error and builds a trace it can hold, without reading or writing outside
// its buffers.
//
// The first two input bytes choose the data mode, the pulse and the view; the rest
// scripts the instrument: its answer to each complete command is up to three bursts, each
// a header byte (low 5 bits: count in units of 128 bytes for DATA, 8 for INFO, else
// bytes; high 3 bits: delay in 100 ms steps) followed by that many bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/TRangeView.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/measure/qn4/TQN4.h"
#include "sim/MemoryPort.h"

namespace {

class TScriptedQn4 : public TSimDevice {
public:
  TScriptedQn4(const uint8_t* data, size_t size) : data(data), size(size) {}

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override {
    command.push_back(byte);
    if (command.size() < 4) return {};
    const std::string word(command.begin(), command.begin() + 4);
    std::size_t length = word == "SETP" ? 12 : word == "DATA" ? 11 : 4;
    if (command.size() < length) return {};
    // DATA replies may run long (a whole trace, or more than was asked), INFO a page.
    const std::size_t unit = word == "DATA" ? 128 : word == "INFO" ? 8 : 1;
    command.clear();
    return Next(unit);
  }

private:
  std::vector<TSimBurst> Next(std::size_t unit) {
    std::vector<TSimBurst> answer;
    for (int burst = 0; burst < 3 && at < size; ++burst) {
      const uint8_t header = data[at++];
      TSimBurst b;
      b.delayMs = (header >> 5) * 100;
      std::size_t n = (header & 0x1F) * unit;
      for (; n > 0 && at < size; --n) b.bytes.push_back(data[at++]);
      answer.push_back(b);
    }
    return answer;
  }

  const uint8_t* data;
  size_t size;
  size_t at = 0;
  std::vector<uint8_t> command;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  const uint8_t choice = data[0];
  const uint8_t pulse = data[1];
  TScriptedQn4 script(data + 2, size - 2);
  TMemoryPort port(script);
  port.SetParams("fuzz", 115200, 100);
  port.Open();

  TQN4 device;
  TXKMDevInfo info;
  if (device.Attach(&info, &port) != 0) return 0;
  device.Params->Lmax = 5;
  device.Params->PulseNs = pulse * 40.0;
  device.Params->ScaleAVR = 4096;
  device.Params->AVR = 2;
  device.TakeParameters();
  device.DataMode = choice % 3;
  device.SetParameters();
  device.StartMeasure();
  device.WaitChunk();
  TRangeView view;
  view.Mode = (choice & 0x10) ? TRangeView::kWindow : TRangeView::kWhole;
  view.ViewStart = (choice >> 5) * 3000.0;
  view.ViewEnd = view.ViewStart + pulse * 400.0;
  view.PointCount = 1 + pulse;
  device.ReadData(&view);
  device.BuildTrace();
  device.ReadData(nullptr);
  device.BuildTrace();
  return 0;
}
