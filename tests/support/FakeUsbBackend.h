#pragma once
// A USB backend for tests: scripted devices by path, each with the identity it answers to
// the 0x00 query (pipe devices), a simulated instrument behind it, the sizes of its next
// transfers, silence, read failures and open failures. Nothing waits: a silent device
// records the deadline it was given and answers nothing at once.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/UsbBackend.h"
#include "sim/SimDevice.h"

struct FakeUsbDevice {
  std::string Path;
  std::string Identity;             // answered to a 0x00 byte (empty: the byte goes on)
  TSimDevice* Instrument = nullptr;  // not owned
  bool Silent = false;              // nothing ever comes back
  bool OpenFails = false;
  bool ReadFails = false;
  std::string ReadFailure = "Input/Output Error";  // the system's text a failed read gives
  std::deque<int> Chunks;           // sizes of the next transfers in, then whatever is asked
  std::vector<std::uint8_t> Pending;  // bytes waiting to be read
  std::vector<std::uint8_t> Received;  // bytes written to it, the identity query excepted
  bool Held = false;                // open now (opened for one user alone)
};

class FakeUsbBackend final : public TUsbBackend {
public:
  std::uint16_t Vendor = 0x1234;
  std::uint16_t Product = 0x5678;
  std::vector<FakeUsbDevice> Devices;  // listed in this order
  int Opens = 0;
  std::vector<int> Deadlines;  // the time-out of every read

  FakeUsbDevice& Add(const std::string& path, const std::string& identity = "", TSimDevice* instrument = nullptr) {
    FakeUsbDevice d;
    d.Path = path;
    d.Identity = identity;
    d.Instrument = instrument;
    Devices.push_back(std::move(d));
    return Devices.back();
  }
  FakeUsbDevice* Find(const std::string& path) {
    for (FakeUsbDevice& d : Devices)
      if (d.Path == path) return &d;
    return nullptr;
  }
  int OpenCount() const {
    return static_cast<int>(std::count_if(Devices.begin(), Devices.end(), [](const FakeUsbDevice& d) { return d.Held; }));
  }

  std::vector<std::string> ListDevices(std::uint16_t v, std::uint16_t p) override {
    std::vector<std::string> paths;
    if (v == Vendor && p == Product)
      for (const FakeUsbDevice& d : Devices) paths.push_back(d.Path);
    return paths;
  }
  std::unique_ptr<TUsbPipe> Open(const std::string& path) override;
};

class FakeUsbPipe final : public TUsbPipe {
public:
  FakeUsbPipe(FakeUsbBackend& b, std::string p) : backend(b), path(std::move(p)) { Device()->Held = true; }
  ~FakeUsbPipe() override {
    if (FakeUsbDevice* d = Device()) d->Held = false;
  }
  int Write(const std::uint8_t* buffer, int n, int) override {
    FakeUsbDevice* d = Device();
    if (d == nullptr) return -1;
    for (int i = 0; i < n; ++i) {
      if (buffer[i] == 0x00 && !d->Identity.empty()) {
        d->Pending.insert(d->Pending.end(), d->Identity.begin(), d->Identity.end());
        continue;
      }
      d->Received.push_back(buffer[i]);
      if (d->Instrument == nullptr) continue;
      for (const TSimBurst& burst : d->Instrument->OnByte(buffer[i]))
        d->Pending.insert(d->Pending.end(), burst.bytes.begin(), burst.bytes.end());
    }
    return n;
  }
  int Read(std::uint8_t* buffer, int n, int timeOutMs, std::string& failure) override {
    backend.Deadlines.push_back(timeOutMs);
    FakeUsbDevice* d = Device();
    if (d == nullptr) {
      failure = "No such device (it may have been disconnected)";
      return -1;
    }
    if (d->ReadFails) {
      failure = d->ReadFailure;
      return -1;
    }
    if (d->Silent) return 0;
    int size = n;
    if (!d->Chunks.empty()) {
      size = d->Chunks.front();
      d->Chunks.pop_front();
    }
    int k = std::min<int>({size, n, static_cast<int>(d->Pending.size())});
    std::copy(d->Pending.begin(), d->Pending.begin() + k, buffer);
    d->Pending.erase(d->Pending.begin(), d->Pending.begin() + k);
    return k;
  }

private:
  FakeUsbDevice* Device() { return backend.Find(path); }
  FakeUsbBackend& backend;
  std::string path;
};

inline std::unique_ptr<TUsbPipe> FakeUsbBackend::Open(const std::string& path) {
  ++Opens;
  FakeUsbDevice* d = Find(path);
  if (d == nullptr || d->OpenFails || d->Held) return nullptr;
  return std::make_unique<FakeUsbPipe>(*this, path);
}
