/*
 * Sets up a serial port for one client and moves its data in single-byte calls. The block helpers
 * loop over the one-byte ones, so each byte waits under its own time-out.
 */
#include "tools/bridge/BridgeSerial.h"

int OpenBridgePort(SerialPort& port, const std::string& name, std::int32_t rate) {
  int result = port.Open(name);
  if (result != SerialPort::kOk) return result;
  // Opening a terminal raises DTR and RTS; the instrument expects both off between resets.
  if (!port.SetRate(rate) || !port.SetDtr(false) || !port.SetRts(false)) {
    // The port was opened above, so a failed set-up closes it before reporting.
    port.Close();
    return SerialPort::kSetStateFailed;
  }
  port.SetTimeouts(kBridgeReadIntervalMs, kBridgeReadMultiplierMs, kBridgeReadConstantMs);
  return 0;
}

bool ProbePort(SerialPort& port) {
  PortWriteByte(port, 0x80);
  std::uint8_t answer = 0;
  return PortReadByte(port, &answer) == 1;
}

void PortWriteByte(SerialPort& port, std::uint8_t byte) { port.Write(&byte, 1); }

int PortReadByte(SerialPort& port, std::uint8_t* byte) { return port.Read(byte, 1) == 1 ? 1 : 0; }

void PortWrite(SerialPort& port, const std::uint8_t* data, int n) {
  for (int i = 0; i < n; ++i) PortWriteByte(port, data[i]);
}

int PortRead(SerialPort& port, std::uint8_t* data, int n) {
  int count = 0;
  while (count < n && PortReadByte(port, data + count) == 1) ++count;
  // With n = 4 and silence after two bytes this is 2.
  return count;
}
