#pragma once
// The USB backend over libusb-1.0: devices by vendor and product id, named "usb:<bus>-<port
// numbers>" (stable while the device stays in its socket), opened by claiming interface 0
// (a device that another user has claimed does not open), and its first bulk endpoints out
// and in as the two pipes.
#include "platform/UsbBackend.h"

struct libusb_context;

// The system's text for a failed transfer: the USB library's text for its error code, or the
// system's text for the errno the call set when the library reports a failure of the system
// under it (an input/output or other error with errno set; 0: none set).
std::string UsbFailureText(int usbError, int systemError);

class TLibUsbBackend final : public TUsbBackend {
public:
  TLibUsbBackend();
  ~TLibUsbBackend() override;
  TLibUsbBackend(const TLibUsbBackend&) = delete;
  TLibUsbBackend& operator=(const TLibUsbBackend&) = delete;

  // False when libusb could not start (no USB on this machine): every list is then empty.
  bool Available() const { return context != nullptr; }
  std::vector<std::string> ListDevices(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<TUsbPipe> Open(const std::string& path) override;

private:
  libusb_context* context = nullptr;
};
