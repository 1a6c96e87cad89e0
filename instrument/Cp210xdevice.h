#pragma once
// The USB devices an instrument can be reached through: CP210x USB-to-serial bridges (a tty
// on Linux) and the instruments' own pipe devices. The port window offers them, the
// connection turns a remembered bridge serial into the tty the bridge has now, and the USB
// pipe transport finds the device whose identity is its port name.
//
// Bridges are the ttys under <sysfs>/class/tty whose USB interface is bound to the cp210x
// driver: location = the USB device's "product" text (the system's own bridges say
// "XKM ZD-5-6"), serial = its "serial" text up to the first '_', port name = the tty's
// name (ttyUSB0). The sysfs root is a setting, so tests run on a fixture tree.
//
// Pipe devices are the USB devices of the configured vendor and product ids (TUsbPipeIds)
// that answer a 0x00 byte with a 16-byte identity within the time-out; reached through the
// USB backend of platform/UsbBackend.h.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TString.h"
#include "platform/UsbBackend.h"

class TIni;

class TVirtualComDevice {
public:
  TVirtualComDevice() = default;
  TVirtualComDevice(const TVirtualComDevice&) = default;

  std::uint8_t Kind = 0;  // 1 USB-to-serial bridge, 0 pipe device
  TString DevicePath;     // bridge: the sysfs path of its USB interface
  TString Location;       // bridge: the USB device's product text
  TString Serial;         // bridge: its serial text up to the first '_'
  TString PortName;       // bridge: the tty name
  TString PipePath;       // pipe device: the backend's path of the device
  TString Identity;       // pipe device: the 16 characters it answered
};

class TVirtualComDeviceList {
public:
  static constexpr int kIdentityLength = 16;
  static constexpr int kDefaultTimeOutMs = 300;  // the port's default read time-out

  // The process's sysfs root, USB backend and pipe ids.
  TVirtualComDeviceList();
  TVirtualComDeviceList(const std::string& sysfsRoot, TUsbBackend* backend, TUsbPipeIds ids);
  ~TVirtualComDeviceList();
  TVirtualComDeviceList(const TVirtualComDeviceList&) = delete;
  TVirtualComDeviceList& operator=(const TVirtualComDeviceList&) = delete;

  // Clear, bridges, pipe devices; the number of entries.
  int Refresh();
  // One entry per CP210x bridge, in the order of their tty names; the number appended.
  int EnumerateBridges();
  // One entry per pipe device that answered its identity; the number appended.
  int EnumeratePipeDevices();
  // Drops every bridge whose location is not exactly the text; pipe devices stay. The
  // number of entries left.
  int KeepLocation(const char* location);
  void Clear();
  int Count() const { return static_cast<int>(devices.size()); }

  // Empty texts and 0 for an index outside the list.
  TString GetLocation(int index) const;
  TString GetSerial(int index) const;
  TString GetPortName(int index) const;
  TString GetIdentity(int index) const;
  std::uint8_t IsBridge(int index) const;
  const TVirtualComDevice* Get(int index) const;
  // The first pipe device, in list order, whose identity equals the text exactly (case
  // matters); null when none does or the text is null. Bridges have no identity: an empty
  // text never names one.
  const TVirtualComDevice* FindByIdentity(const char* identity) const;

  // The pipe device ids of quorvex.ini [usb] PipeVendorId and PipeProductId (hexadecimal,
  // "0x10C4" or "10c4"); 0 when absent.
  static TUsbPipeIds ReadPipeIds(const TIni& settings);

  // The sysfs root of new lists ("/sys" unless a test or the program says otherwise).
  static std::string DefaultSysfsRoot();
  static void SetDefaultSysfsRoot(const std::string& root);

  std::string SysfsRoot;
  TUsbBackend* Backend;  // not owned; null: no pipe devices
  TUsbPipeIds Ids;
  int TimeOutMs = kDefaultTimeOutMs;  // the identity read's time-out

private:
  std::vector<std::unique_ptr<TVirtualComDevice>> devices;
};
