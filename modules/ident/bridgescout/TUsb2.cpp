/*
 * Finds a USB pipe device by the identity held in Name, claims it through the backend and moves
 * bytes with the shared transfer loops. Open enumerates first, because the lookup searches the
 * list which that step fills. Write and Read then work on Pipe and return 0 while it is null.
 */
#include "modules/ident/bridgescout/TUsb2.h"

#include <chrono>
#include <thread>

#include "modules/ident/common/UsbModuleLink.h"
#include "modules/ident/common/UsbTransfer.h"

TUsb2::TUsb2() : TUsb2(ModuleUsbBackend(), ModuleUsbPipeIds()) {}

TUsb2::TUsb2(TUsbBackend* backend, TUsbPipeIds ids)
    : Devices(TVirtualComDeviceList::DefaultSysfsRoot(), backend, ids) {}

TUsb2::~TUsb2() { Close(); }

int TUsb2::Open() {
  if (Devices.EnumeratePipeDevices() == 0) {
    Error = kNoDevice;
    return Error;
  }
  const TVirtualComDevice* device = Devices.FindByIdentity(Name != nullptr ? Name : "");
  if (device == nullptr || Devices.Backend == nullptr) {
    Error = kNoDevice;
    return Error;
  }
  Error = kOpen;
  std::unique_ptr<TUsbPipe> pipe = Devices.Backend->Open(device->PipePath.c_str());
  if (!pipe) {
    Error = kNoDevice;
    return Error;
  }
  Pipe = std::move(pipe);
  return Error;
}

void TUsb2::Close() { Pipe.reset(); }

int TUsb2::Write(const std::uint8_t* buffer, int n) {
  return UsbWriteAll(Pipe.get(), buffer, n, UsbDeadline(TimeOut));
}

int TUsb2::Read(std::uint8_t* buffer, int n) {
  return UsbReadLoop(Pipe.get(), buffer, n, UsbDeadline(TimeOut), false);
}

// The cast keeps the low 16 bits, so 65535 ms is the longest wait.
void TUsb2::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::uint16_t>(ms))); }
