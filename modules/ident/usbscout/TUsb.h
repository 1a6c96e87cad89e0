#pragma once
// The transport of usbscout: the first present device of the instruments' own USB device
// kind (ids from the settings), read and written through one claimed device. The port name
// plays no part in finding it. Its rate starts at 256000 and stays unless the name is empty.
#include <memory>

#include "instrument/TPort.h"
#include "platform/UsbBackend.h"

class TUsb : public TPort {
public:
  static constexpr int kBlockSize = 64;

  TUsb();
  // backend, ids: where the device is looked for (a test's fake backend).
  TUsb(TUsbBackend* backend, TUsbPipeIds ids);
  ~TUsb() override;

  void SetParams(const char* name, int rate, int timeOutMs) override;
  int Open() override;
  int Write(const std::uint8_t* buffer, int n) override;
  int Read(std::uint8_t* buffer, int n) override;
  void Sleep(int ms) override;
  int GetBlockSize() override { return kBlockSize; }

  bool IsOpen() const { return Device != nullptr; }

  TUsbBackend* Backend;  // not owned; null: no device can be found
  TUsbPipeIds Ids;
  std::string DevicePath;          // the path of the device found (no fixed-size buffer)
  std::unique_ptr<TUsbPipe> Device;  // held until the transport is deleted
};
