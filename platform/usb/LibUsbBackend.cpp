/*
 * Finds USB devices by their ids and turns one of them into a pair of bulk pipes. Listing gives
 * each match a path built from its bus and ports; opening scans the bus again for that path, picks
 * the endpoints, claims interface 0 and hands the handle to a pipe object, which owns it from then
 * on. Scans and pipes use the one library context held by the backend, so pipes must be destroyed
 * before it.
 */
#include "platform/usb/LibUsbBackend.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

std::string UsbFailureText(int usbError, int systemError) {
  // Just these two codes give way to errno; a time-out or a missing device is already named
  // precisely by the library's own text.
  if ((usbError == LIBUSB_ERROR_IO || usbError == LIBUSB_ERROR_OTHER) && systemError != 0)
    return std::strerror(systemError);
  return libusb_strerror(usbError);
}

namespace {

std::string PathOf(libusb_device* device) {
  // USB allows at most seven ports in a chain, so eight entries are enough. Bus 1 with ports 2 and
  // 4 gives "usb:1-2.4".
  std::uint8_t ports[8];
  int n = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string path = "usb:" + std::to_string(libusb_get_bus_number(device));
  for (int i = 0; i < n; ++i) path += (i ? "." : "-") + std::to_string(ports[i]);
  return path;
}

class LibUsbPipe final : public TUsbPipe {
public:
  LibUsbPipe(libusb_device_handle* h, std::uint8_t out, std::uint8_t in) : handle(h), endpointOut(out), endpointIn(in) {}
  ~LibUsbPipe() override {
    libusb_release_interface(handle, 0);
    libusb_close(handle);
  }
  int Write(const std::uint8_t* buffer, int n, int timeOutMs) override {
    int done = 0;
    // A time-out of 0 means no limit to libusb, so 0 and below become 1 ms.
    int r = libusb_bulk_transfer(handle, endpointOut, const_cast<unsigned char*>(buffer), n, &done,
                                 static_cast<unsigned>(timeOutMs > 0 ? timeOutMs : 1));
    return r == 0 && done == n ? n : -1;
  }
  int Read(std::uint8_t* buffer, int n, int timeOutMs, std::string& failure) override {
    int done = 0;
    // Cleared so that an errno left by an earlier call is not reported as the cause of this
    // failure; it is copied right after the transfer, before other calls can change it.
    errno = 0;
    int r = libusb_bulk_transfer(handle, endpointIn, buffer, n, &done,
                                 static_cast<unsigned>(timeOutMs > 0 ? timeOutMs : 1));
    const int systemError = errno;
    // A time-out can still have delivered bytes: 5 of 64 received returns 5, not a failure.
    if (r == 0 || r == LIBUSB_ERROR_TIMEOUT) return done;  // nothing (more) within the time-out
    failure = UsbFailureText(r, systemError);
    return -1;
  }

private:
  libusb_device_handle* handle;
  std::uint8_t endpointOut;
  std::uint8_t endpointIn;
};

// The first bulk endpoints out and in of interface 0; false when it has not both.
bool BulkEndpoints(libusb_device* device, std::uint8_t& out, std::uint8_t& in) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0 || !config) return false;
  bool haveOut = false, haveIn = false;
  if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
    const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
    for (int i = 0; i < alt.bNumEndpoints; ++i) {
      const libusb_endpoint_descriptor& e = alt.endpoint[i];
      if ((e.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
      if (e.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
        if (!haveIn) in = e.bEndpointAddress, haveIn = true;
      } else if (!haveOut) {
        out = e.bEndpointAddress, haveOut = true;
      }
    }
  }
  libusb_free_config_descriptor(config);
  return haveOut && haveIn;
}

}  // namespace

TLibUsbBackend::TLibUsbBackend() {
  // A null context is the mark of a failed start, which the other methods test before they call
  // the library.
  if (libusb_init(&context) != 0) context = nullptr;
}

TLibUsbBackend::~TLibUsbBackend() {
  if (context) libusb_exit(context);
}

std::vector<std::string> TLibUsbBackend::ListDevices(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<std::string> paths;
  if (!context) return paths;
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d;
    if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
    if (d.idVendor == vendorId && d.idProduct == productId) paths.push_back(PathOf(list[i]));
  }
  if (list) libusb_free_device_list(list, 1);
  // Sorted as text, so "usb:1-10" comes before "usb:1-2".
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::unique_ptr<TUsbPipe> TLibUsbBackend::Open(const std::string& path) {
  if (!context) return nullptr;
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(context, &list);
  std::unique_ptr<TUsbPipe> pipe;
  for (ssize_t i = 0; i < n && !pipe; ++i) {
    if (PathOf(list[i]) != path) continue;
    std::uint8_t out = 0, in = 0;
    if (!BulkEndpoints(list[i], out, in)) break;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(list[i], &handle) != 0) break;
    // Has to come before the claim, since the claim is what detaches a kernel driver bound to the
    // interface.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, 0) != 0) {  // held by another user: not ours
      libusb_close(handle);
      break;
    }
    pipe = std::make_unique<LibUsbPipe>(handle, out, in);
  }
  // Drops the list's references to the devices; an open handle holds its own, so the pipe stays
  // valid.
  if (list) libusb_free_device_list(list, 1);
  return pipe;
}
