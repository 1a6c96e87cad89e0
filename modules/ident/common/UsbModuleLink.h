#pragma once
// Where a USB identification module reaches its devices: the program's USB backend when
// the program offers one, else a libusb backend of the module's own (made at first use,
// gone when the module is unloaded). The device ids are settings of quorvex.ini in the
// program folder, section [usb]: PipeVendorId/PipeProductId for the pipe devices,
// DeviceVendorId/DeviceProductId for the instruments' own USB devices.
#include "platform/UsbBackend.h"

// Null when no backend can be had (no USB on this machine).
TUsbBackend* ModuleUsbBackend();
TUsbPipeIds ModuleUsbPipeIds();
TUsbPipeIds ModuleUsbDeviceIds();
