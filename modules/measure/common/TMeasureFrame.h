#pragma once
// The module frame behind a measurement module's export table: the default device, made
// when the module is loaded and deleted when it is unloaded, the list of further devices
// the _MD_ exports address by handle, and the module's version text (empty).
#include <vector>

#include "core/text/TString.h"
#include "modules/measure/common/TMeasureDevice.h"

class TMeasureFrame {
public:
  using Factory = TMeasureDevice* (*)();

  explicit TMeasureFrame(Factory make);
  ~TMeasureFrame();
  TMeasureFrame(const TMeasureFrame&) = delete;
  TMeasureFrame& operator=(const TMeasureFrame&) = delete;

  TMeasureDevice& Default() { return *defaultDevice; }
  // A null handle: the default device; a handle from AddDevice: that device; anything
  // else: null (the export answers -1 and calls nothing).
  TMeasureDevice* Resolve(void* handle);
  // The handle's place in the list, -1 when it is not there.
  int FindDevice(const void* handle) const;
  void* AddDevice();
  // Removes and deletes a listed device; any other handle is left alone.
  void DeleteDevice(void* handle);
  int DeviceCount() const { return static_cast<int>(devices.size()); }
  int GetModuleVersion(char* buffer, int size) const;

private:
  Factory make;
  TMeasureDevice* defaultDevice;
  std::vector<TMeasureDevice*> devices;
  TString version;
};
