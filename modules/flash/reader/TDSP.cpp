/*
 * Sends bytes to the handheld one at a time, waiting for each echo before the next, so a failed
 * high byte makes Send16 return 0 with the low byte never sent.
 */
#include "modules/flash/reader/TDSP.h"

#include "instrument/TPort.h"

int TDSP::SendChecked(std::uint8_t byte) {
  if (!Port) return 0;
  if (Port->WriteByte(byte) <= 0) return 0;
  std::uint8_t echo = 0;
  if (Port->ReadByte(&echo) != 1) return 0;
  return echo == byte ? 1 : 0;
}

int TDSP::SendEchoed(std::uint8_t byte) {
  if (!Port) return 0;
  if (Port->WriteByte(byte) <= 0) return 0;
  std::uint8_t echo = 0;
  return Port->ReadByte(&echo) == 1 ? 1 : 0;
}

int TDSP::Send16(unsigned value) {
  return SendChecked(static_cast<std::uint8_t>((value >> 8) & 0xFF)) &&
                 SendChecked(static_cast<std::uint8_t>(value & 0xFF))
             ? 1
             : 0;
}
