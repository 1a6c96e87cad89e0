#include "modules/ident/usbscout/TUsb.h"

#include <chrono>
#include <string>
#include <thread>

#include "modules/ident/common/UsbModuleLink.h"
#include "modules/ident/common/UsbTransfer.h"

TUsb::TUsb() : TUsb(ModuleUsbBackend(), ModuleUsbDeviceIds()) {}

TUsb::TUsb(TUsbBackend* backend, TUsbPipeIds ids) : Backend(backend), Ids(ids) { Rate = 256000; }

TUsb::~TUsb() { Device.reset(); }

void TUsb::SetParams(const char* name, int rate, int timeOutMs) {
  if (name != nullptr && name[0] != 0) {
    // A name of its own replaces the stored one; the rate stays.
    TPort::SetParams(name, static_cast<int>(Rate), timeOutMs);
    return;
  }
  // No name: the stored one stays (copied first, the base frees it) and the rate is taken.
  std::string kept = Name != nullptr ? Name : "";
  bool hadName = Name != nullptr;
  TPort::SetParams(hadName ? kept.c_str() : nullptr, rate, timeOutMs);
}

int TUsb::Open() {
  Error = kOpen;
  if (Backend == nullptr || (Ids.VendorId == 0 && Ids.ProductId == 0)) {
    Error = kNoDevice;
    return Error;
  }
  // The first present device that opens is the one.
  for (const std::string& path : Backend->ListDevices(Ids.VendorId, Ids.ProductId)) {
    std::unique_ptr<TUsbPipe> device = Backend->Open(path);
    if (!device) continue;
    DevicePath = path;
    Device = std::move(device);
    return Error;
  }
  Error = kNoDevice;
  return Error;
}

int TUsb::Write(const std::uint8_t* buffer, int n) {
  return UsbWriteAll(Device.get(), buffer, n, UsbDeadline(TimeOut));
}

int TUsb::Read(std::uint8_t* buffer, int n) {
  return UsbReadLoop(Device.get(), buffer, n, UsbDeadline(TimeOut), true);
}

void TUsb::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::uint16_t>(ms))); }
