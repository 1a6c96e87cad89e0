#pragma once
// The transport of bridgescout: an instrument behind a USB pipe device, found among the
// present pipe devices by the 16-character identity that arrives as the port name. Bytes
// to the instrument go out on the device's out pipe, bytes from it come in on its in pipe;
// on Linux both pipes are one claimed device (TUsbPipe), so they open and close together.
#include <memory>

#include "instrument/Cp210xdevice.h"
#include "instrument/TPort.h"
#include "platform/UsbBackend.h"

class TUsb2 : public TPort {
public:
  TUsb2();
  // backend, ids: where the pipe devices are looked for (a test's fake backend).
  TUsb2(TUsbBackend* backend, TUsbPipeIds ids);
  ~TUsb2() override;

  int Open() override;
  void Close() override;
  int Write(const std::uint8_t* buffer, int n) override;
  int Read(std::uint8_t* buffer, int n) override;
  void Sleep(int ms) override;
  int GetBlockSize() override { return -1; }  // no limit on a transfer

  bool IsOpen() const { return Pipe != nullptr; }

  std::unique_ptr<TUsbPipe> Pipe;  // both pipes of the chosen device; null when closed
  // Pipe devices found. Not emptied between opens: entries of earlier enumerations stay
  // ahead of newer ones, and the lookup takes the first match.
  TVirtualComDeviceList Devices;
};
