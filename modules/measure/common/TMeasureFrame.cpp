/*
 * Keeps the module's measurement devices for callers that know them only as opaque handles. A
 * handle is only compared with the listed pointers, so an unknown one is turned away without being
 * dereferenced. The default device stays outside the list, so DeleteDevice cannot remove it.
 */
#include "modules/measure/common/TMeasureFrame.h"

#include <algorithm>
#include <cstring>
#include <new>

TMeasureFrame::TMeasureFrame(Factory make) : make(make), defaultDevice(make()) {}

TMeasureFrame::~TMeasureFrame() {
  delete defaultDevice;
  for (TMeasureDevice* d : devices) delete d;
}

int TMeasureFrame::FindDevice(const void* handle) const {
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i] == handle) return static_cast<int>(i);
  return -1;
}

TMeasureDevice* TMeasureFrame::Resolve(void* handle) {
  if (handle == nullptr) return defaultDevice;
  int i = FindDevice(handle);
  return i < 0 ? nullptr : devices[static_cast<std::size_t>(i)];
}

void* TMeasureFrame::AddDevice() {
  TMeasureDevice* d = make();
  devices.push_back(d);
  return d;
}

void TMeasureFrame::DeleteDevice(void* handle) {
  int i = FindDevice(handle);
  if (i < 0) return;
  TMeasureDevice* d = devices[static_cast<std::size_t>(i)];
  devices.erase(devices.begin() + i);
  delete d;
}

// The size counts the terminator, so an empty text needs 1. A copy cut short by a smaller size
// carries no terminator.
int TMeasureFrame::GetModuleVersion(char* buffer, int size) const {
  int room = static_cast<int>(version.Length()) + 1;
  if (buffer == nullptr) return room;
  int n = std::min(std::max(size, 0), room);
  if (n > 0) std::memcpy(buffer, version.c_str(), static_cast<std::size_t>(n));
  return n;
}
