/*
 * Holds the process's backend pointer and lets a module reach the program's one, with the
 * unavailable backend as the fallback.
 */
#include "platform/RemoteApi.h"

#include <atomic>

#include <dlfcn.h>

namespace {
std::atomic<TRemoteApi*> g_api{nullptr};
}  // namespace

bool TUnavailableRemoteApi::Invoke(const std::u16string&, const std::u16string&, const std::vector<std::uint8_t>&,
                                   std::uint8_t** output, std::uint32_t* outputSize) {
  if (output != nullptr) *output = nullptr;
  if (outputSize != nullptr) *outputSize = 0;
  return false;
}

TRemoteApi* DefaultRemoteApi() { return g_api.load(); }
void SetDefaultRemoteApi(TRemoteApi* api) { g_api.store(api); }

// Offered to the modules the program loads (exported from the program's link only).
extern "C" __attribute__((visibility("default"))) TRemoteApi* QvHostRemoteApi() { return DefaultRemoteApi(); }

TRemoteApi& HostRemoteApi() {
  static TUnavailableRemoteApi unavailable;
  using Lookup = TRemoteApi* (*)();
  // Looked up by name because a module has its own g_api, which the program's SetDefaultRemoteApi
  // does not touch. No such export, or a null backend behind it, both end at unavailable.
  auto lookup = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, "QvHostRemoteApi"));
  TRemoteApi* api = lookup != nullptr ? lookup() : nullptr;
  return api != nullptr ? *api : unavailable;
}
