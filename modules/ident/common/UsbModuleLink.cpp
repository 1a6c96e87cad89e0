/*
 * Supplies the USB backend and the vendor and product ids for a transport. The host's backend is
 * preferred; failing that, one libusb backend is made under a lock and shared by later calls. The
 * ids are read from the settings file again at each call.
 */
#include "modules/ident/common/UsbModuleLink.h"

#include <memory>
#include <mutex>

#include "core/config/TIni.h"
#include "instrument/Cp210xdevice.h"
#include "platform/ProgramFolder.h"
#include "platform/usb/LibUsbBackend.h"

namespace {

TUsbPipeIds ReadIds(const char* vendorKey, const char* productKey) {
  std::string path = ProgramFile("quorvex.ini");
  TIni settings(path.c_str());
  if (settings.Load()) return {};  // no settings: no devices are looked for
  const TIniSection* usb = settings.FindSection("usb");
  auto id = [&](const char* key) {
    const TIniKey* k = usb ? usb->FindKey(key) : nullptr;
    // A missing section or key gives id 0.
    return k ? ParseUsbId(k->Value().c_str()) : std::uint16_t(0);
  };
  return TUsbPipeIds{id(vendorKey), id(productKey)};
}

}  // namespace

TUsbBackend* ModuleUsbBackend() {
  if (TUsbBackend* host = HostUsbBackend()) return host;
  static std::mutex lock;
  static std::unique_ptr<TLibUsbBackend> own;
  std::lock_guard<std::mutex> guard(lock);
  if (!own) own = std::make_unique<TLibUsbBackend>();
  // The static pointer keeps ownership; callers only borrow the backend.
  return own->Available() ? own.get() : nullptr;
}

TUsbPipeIds ModuleUsbPipeIds() { return ReadIds("PipeVendorId", "PipeProductId"); }
TUsbPipeIds ModuleUsbDeviceIds() { return ReadIds("DeviceVendorId", "DeviceProductId"); }
