/*
 * Lists the ttys that sysfs shows with a device behind them, and judges a port name by its
 * spelling alone.
 */
#include "instrument/windows/PortRules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace port_rules {

std::vector<std::string> SerialDevicesPresent(const std::string& sysfsRoot) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms do not throw: a missing directory gives an empty list, and an error on
  // the way ends the walk with the names found so far.
  fs::directory_iterator it(sysfsRoot + "/class/tty", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A tty without a device behind it is a console or a pseudo-terminal.
    std::error_code e2;
    if (fs::exists(it->path() / "device", e2)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool NamesSerialDevice(const std::string& name) {
  // The prefix alone is refused: "/dev/" has 5 characters and "tty" has 3.
  if (name.rfind("/dev/", 0) == 0) return name.size() > 5;
  return name.size() > 3 && name.rfind("tty", 0) == 0 && name.find('/') == std::string::npos;
}

}  // namespace port_rules
