#pragma once
// USB pipe devices: the instruments that the maker's pipe driver served on Windows. On Linux
// they are reached through libusb-1.0 (platform/usb/, library qvusb); everything else sees
// only this small interface, so that tests run on a fake backend and the toolkit-free
// libraries carry no libusb dependency.
//
// The devices are known only by a Windows interface id; which USB vendor and product ids
// they have is a setting (TUsbPipeIds).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The two pipes of one opened device: a bulk endpoint out and a bulk endpoint in.
class TUsbPipe {
public:
  virtual ~TUsbPipe() = default;
  // Sends all n bytes within the time-out: n on success, else -1.
  virtual int Write(const std::uint8_t* buffer, int n, int timeOutMs) = 0;
  // One transfer of at most n bytes within the time-out: the count received (0 when nothing
  // came), -1 on failure, with `failure` set to the system's text for why.
  virtual int Read(std::uint8_t* buffer, int n, int timeOutMs, std::string& failure) = 0;
};

class TUsbBackend {
public:
  virtual ~TUsbBackend() = default;
  // Paths of the present devices with these ids, in a stable order ("usb:<bus>-<ports>").
  virtual std::vector<std::string> ListDevices(std::uint16_t vendorId, std::uint16_t productId) = 0;
  // Opens the device for this caller alone (a device another user holds does not open):
  // null when it cannot be opened.
  virtual std::unique_ptr<TUsbPipe> Open(const std::string& path) = 0;
};

// The ids of the instruments' pipe devices (quorvex.ini [usb] PipeVendorId, PipeProductId,
// hexadecimal). 0 and 0: none configured, no pipe device is looked for.
struct TUsbPipeIds {
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
};

// The backend of the process: the program installs the libusb one at start; null (the
// default) means no USB pipe devices can be reached. Not owned.
TUsbBackend* DefaultUsbBackend();
void SetDefaultUsbBackend(TUsbBackend* backend);
// The pipe device ids of the process (set by whoever read the settings).
TUsbPipeIds DefaultUsbPipeIds();
void SetDefaultUsbPipeIds(TUsbPipeIds ids);
// The ids from the text of a settings value: "0x10C4", "10c4" or "" (0).
std::uint16_t ParseUsbId(const char* text);

// The backend an identification module uses: the program's own (DefaultUsbBackend of the
// program, which offers it through the exported function QvHostUsbBackend), so that the
// program and its modules share one USB context; null when the program offers none or has
// no backend. A module keeps its own copy of this file's globals, hence the lookup.
TUsbBackend* HostUsbBackend();
