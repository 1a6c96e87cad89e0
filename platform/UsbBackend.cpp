/*
 * Keeps the process-wide USB backend and pipe ids, and lets a module reach the program's backend
 * by symbol lookup at run time.
 */
#include "platform/UsbBackend.h"

#include <atomic>
#include <cstdlib>

#include <dlfcn.h>

namespace {
std::atomic<TUsbBackend*> g_backend{nullptr};
// Both ids share one atomic word, vendor in the high half (0x1234 and 0x5678 give 0x12345678), so
// a reader never gets the vendor of one setting with the product of another.
std::atomic<std::uint32_t> g_ids{0};
}  // namespace

TUsbBackend* DefaultUsbBackend() { return g_backend.load(); }
void SetDefaultUsbBackend(TUsbBackend* backend) { g_backend.store(backend); }

TUsbPipeIds DefaultUsbPipeIds() {
  std::uint32_t v = g_ids.load();
  return TUsbPipeIds{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

void SetDefaultUsbPipeIds(TUsbPipeIds ids) {
  g_ids.store((static_cast<std::uint32_t>(ids.VendorId) << 16) | ids.ProductId);
}

std::uint16_t ParseUsbId(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 16);  // accepts a leading 0x
  // Text without leading hex digits gives 0, as does a value over 16 bits such as "10000".
  if (end == text || v > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(v);
}

// Offered to the modules the program loads (exported from the program's link only).
extern "C" __attribute__((visibility("default"))) TUsbBackend* QvHostUsbBackend() { return DefaultUsbBackend(); }

TUsbBackend* HostUsbBackend() {
  using Lookup = TUsbBackend* (*)();
  auto lookup = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, "QvHostUsbBackend"));
  return lookup != nullptr ? lookup() : nullptr;
}
