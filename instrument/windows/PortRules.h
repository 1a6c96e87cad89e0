#pragma once
// The port names the port window offers: the serial devices present (ttys that sysfs shows
// with a device behind them, in name order), and whether a remembered port name names a
// serial device at all (a TCP address left from a TCP set-up does not).
#include <string>
#include <vector>

namespace port_rules {

std::vector<std::string> SerialDevicesPresent(const std::string& sysfsRoot);
// A tty name ("ttyUSB0") or a path under /dev/.
bool NamesSerialDevice(const std::string& name);

}  // namespace port_rules
