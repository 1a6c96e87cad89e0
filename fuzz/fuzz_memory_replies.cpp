// The memory readers over a port whose instrument answers anything: the optical unit's
// memory pages (kinds 0, 1 and 2), the signal processor's words, blocks and description
// text. Replies may be short, long, late, or echo the request first; each read ends in a
// result or an error without reading or writing outside its buffers.
//
// The first byte chooses the device's access form and firmware (the description text's
// place); the rest scripts the instrument: after each byte the host sends, one header byte
// (low 6 bits: count, in units of 32 bytes when bit 6 is set; bit 7: 1 s late) followed by
// that many answer bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/measure/zd/TSM24.h"
#include "modules/measure/zd/TUnitOTDR54.h"
#include "modules/measure/zd/TZD49.h"
#include "sim/MemoryPort.h"

namespace {

class TScriptedMemory : public TSimDevice {
public:
  TScriptedMemory(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  std::vector<TSimBurst> OnByte(std::uint8_t) override {
    if (at >= size) return {};
    const std::uint8_t header = data[at++];
    TSimBurst b;
    b.delayMs = header & 0x80 ? 1000 : 0;
    std::size_t n = (header & 0x3F) * (header & 0x40 ? 32u : 1u);
    for (; n > 0 && at < size; --n) b.bytes.push_back(data[at++]);
    return {b};
  }

private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const std::uint8_t mode = data[0];
  TScriptedMemory device(data + 1, size - 1);
  TMemoryPort port(device);
  port.BlockSize = mode & 0x10 ? 64 : 0;
  port.Open();

  for (int kind : {0, 1, 2}) {
    TUnitOTDR54 unit;
    unit.ReadFromMemory(&port, kind);
  }
  TSM24 pages(&port, mode & 1 ? 2 : 0);
  std::uint8_t out[600];
  pages.ReadPages(mode, out, static_cast<int>(sizeof out), (mode & 2) != 0);

  TZD49 dsp;
  dsp.Port = &port;
  dsp.AccessForm = static_cast<std::uint16_t>(mode >> 6);
  dsp.Record.Firmware1 = mode & 4 ? 2 : 0;
  dsp.Record.Firmware2 = mode & 8 ? 0x40 : 0x10;
  std::uint32_t word = 0;
  dsp.ReadWordAt('P', 0x1234, &word);
  dsp.error = 0;
  dsp.ReadWordAt('D', 0x0042, &word);
  dsp.error = 0;
  std::vector<std::uint8_t> block(3 * 300);
  dsp.BlockTransfer(block.data(), 'P', 0x0100, 0, 300);
  dsp.error = 0;
  dsp.BlockTransfer(block.data(), 'D', 0x0200, 0, 100);
  dsp.error = 0;
  std::uint16_t value = 0;
  dsp.Query16(0x31, &value);
  dsp.error = 0;
  double wide = 0;
  dsp.ReadWide5(&wide);
  dsp.error = 0;
  char text[1024];
  dsp.ReadDeviceText(text, static_cast<int>(sizeof text));
  return 0;
}
