// The ZD readers of outside text: the optical unit's memory (kinds 1 and 2, as pages over
// the in-memory port) read into a unit, and the device text parsed into a device.
#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/measure/zd/TSM24.h"
#include "modules/measure/zd/TUnitOTDR54.h"
#include "modules/measure/zd/TZD49.h"
#include "sim/MemoryPort.h"
#include "sim/ZdDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  TZdDevice sim;
  sim.Status = (mode & 1) ? 107 : 102;
  sim.AnswerDelayMs = 0;
  sim.UnitMemory.assign(data, data + size);
  if (mode & 2) sim.MissingPage = 64;
  TMemoryPort port(sim);
  port.Open();
  TUnitOTDR54 unit;
  unit.ReadFromMemory(&port, (mode & 1) ? 2 : 1);

  TZD49 device;
  std::string text(reinterpret_cast<const char*>(data), size);
  device.ParseDeviceText(text.c_str());
  return 0;
}
