#pragma once
// The 16-bit sender of the device-type-100 handheld: every byte the handheld receives comes
// back as its echo, so a value is sent high byte first and each byte's echo is compared.
#include <cstdint>

class TPort;

class TDSP {
public:
  explicit TDSP(TPort* port = nullptr) : Port(port) {}
  // 1 when both bytes went out and came back equal, 0 otherwise (or without a port).
  int Send16(unsigned value);
  // One byte with its echo: 1 when the echo arrived and equals the byte.
  int SendChecked(std::uint8_t byte);
  // One byte whose echo must arrive; its value is not compared.
  int SendEchoed(std::uint8_t byte);

  TPort* Port;  // borrowed
};
