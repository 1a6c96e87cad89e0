// The in-place corrections of a ZD chunk on any part: the spike filter and the tail
// correction read and write only inside the main part, whatever its values, length,
// levels and the device's sampling numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TZD49.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  TZD49 device;
  device.UnitObj = new TUnitOTDR("SMD/F", 1310, 1550);
  device.UnitObj->Tfrc = static_cast<std::int16_t>(data[0] * 16);
  device.Serial = static_cast<std::int16_t>(1 + data[1] % 16);
  device.Takt = static_cast<std::int16_t>(1 + data[2] % 16);
  device.PulseCode = data[3] % 4;
  device.Opt.hwFilter = data[4] & 1;
  device.Scale.NormFullScale = 1u << (data[4] % 28);
  TLinCode A;
  std::uint32_t zero = 0, noise = 0;
  std::memcpy(&zero, data + 5, 3);
  std::memcpy(&noise, data + 8, 2);
  A.Zero = zero;
  A.Noise = noise;
  A.Main.Step = 1;
  data += 12;
  size -= 12;
  A.Main.Count = static_cast<std::int32_t>(size / 4);
  A.Main.Allocate();
  if (A.Main.Count > 0) std::memcpy(A.Main.Data.data(), data, static_cast<std::size_t>(A.Main.Count) * 4);
  device.FilterSpikes(A);
  device.CorrectTail(A);
  return 0;
}
