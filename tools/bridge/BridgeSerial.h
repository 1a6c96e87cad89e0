#pragma once
// The bridge's side of the serial port: opened afresh for every client connection,
// and driven one byte per call, as the instrument on the other end expects.
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"

// Read time-outs of the bridge: a one-byte read waits at most 100 * 1 + 100 = 200 ms.
constexpr std::uint32_t kBridgeReadIntervalMs = 100;
constexpr std::uint32_t kBridgeReadMultiplierMs = 100;
constexpr std::uint32_t kBridgeReadConstantMs = 100;

// Opens the port for one connection: rate, 8N1, DTR and RTS off, the bridge's time-outs.
// Returns 0, or the program's exit code for the failed step: 1 open, 2 reading the
// port state, 3 setting it.
int OpenBridgePort(SerialPort& port, const std::string& name, std::int32_t rate);

// Writes 0x80 and waits for one byte: true when the instrument answered.
bool ProbePort(SerialPort& port);

void PortWriteByte(SerialPort& port, std::uint8_t byte);
// 1 when exactly one byte arrived within the time-out, else 0.
int PortReadByte(SerialPort& port, std::uint8_t* byte);
// n bytes, one write each; failures are not reported (the read that follows shows them).
void PortWrite(SerialPort& port, const std::uint8_t* data, int n);
// Up to n bytes, one read each, stopping at the first byte that does not arrive.
int PortRead(SerialPort& port, std::uint8_t* data, int n);
