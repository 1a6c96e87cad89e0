#pragma once
// A sysfs tree in a test's folder, as the USB device lists read it: a tty under a USB
// interface bound to a driver, whose USB device carries product and serial texts.
//   <root>/class/tty/<tty>/device -> ../../../devices/usb1/1-N/1-N:1.0/<tty>
//   <root>/devices/usb1/1-N/{product,serial,idVendor}, 1-N:1.0/{bInterfaceNumber,driver}
#include <filesystem>
#include <fstream>
#include <string>

inline void MakeSysfsBridge(const std::string& root, const std::string& tty, const std::string& product,
                            const std::string& serial, const std::string& driver = "cp210x") {
  namespace fs = std::filesystem;
  int n = 1;
  while (fs::exists(root + "/devices/usb1/1-" + std::to_string(n))) ++n;
  std::string usb = "devices/usb1/1-" + std::to_string(n);
  std::string iface = usb + "/1-" + std::to_string(n) + ":1.0";
  fs::create_directories(root + "/" + iface + "/" + tty);
  fs::create_directories(root + "/bus/usb/drivers/" + driver);
  std::ofstream(root + "/" + usb + "/product") << product << "\n";
  std::ofstream(root + "/" + usb + "/serial") << serial << "\n";
  std::ofstream(root + "/" + usb + "/idVendor") << "10c4\n";
  std::ofstream(root + "/" + iface + "/bInterfaceNumber") << "00\n";
  fs::create_symlink("../../../../bus/usb/drivers/" + driver, root + "/" + iface + "/driver");
  fs::create_directories(root + "/class/tty/" + tty);
  fs::create_symlink("../../../" + iface + "/" + tty, root + "/class/tty/" + tty + "/device");
}

// A tty that is not on USB (a built-in serial port) and one without a device (a console).
inline void MakeSysfsPlainTtys(const std::string& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root + "/devices/platform/serial8250/ttyS0");
  fs::create_directories(root + "/class/tty/ttyS0");
  fs::create_symlink("../../../devices/platform/serial8250/ttyS0", root + "/class/tty/ttyS0/device");
  fs::create_directories(root + "/class/tty/tty0");
}
