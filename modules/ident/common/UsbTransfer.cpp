#include "modules/ident/common/UsbTransfer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/HostMessage.h"
#include "platform/UsbBackend.h"

namespace {

constexpr int kShortChunk = 64;

// The user sees the system's text for the failure in a box the program shows for the module
// (the module has no toolkit); nothing is logged.
int Failed(const std::string& failure) {
  HostMessage(failure.empty() ? std::strerror(EIO) : failure.c_str(), "GetLastError", hmInformation);
  return 0;
}

}  // namespace

int UsbDeadline(std::uint32_t timeOutMs) {
  if (timeOutMs == 0) return 1;
  if (timeOutMs > 0x7FFFFFFFu) return 0x7FFFFFFF;
  return static_cast<int>(timeOutMs);
}

int UsbWriteAll(TUsbPipe* pipe, const std::uint8_t* buffer, int n, int timeOutMs) {
  if (pipe == nullptr || n < 0 || (buffer == nullptr && n > 0)) return 0;
  int done = 0;
  while (done < n) {
    int sent = pipe->Write(buffer + done, n - done, timeOutMs);
    // A transfer that takes nothing would loop for ever: counted as a failure.
    if (sent <= 0) return 0;
    done += sent;
  }
  return 1;
}

int UsbReadLoop(TUsbPipe* pipe, std::uint8_t* buffer, int n, int timeOutMs, bool shortChunkRule) {
  if (pipe == nullptr || buffer == nullptr) return 0;
  if (n < 0) {
    std::string failure;
    int got = pipe->Read(buffer, -n, timeOutMs, failure);
    return got < 0 ? Failed(failure) : got;
  }
  int wanted = n;
  int last = 0;
  std::uint8_t* at = buffer;
  while (wanted > 0) {
    std::string failure;
    int got = pipe->Read(at, wanted, timeOutMs, failure);
    if (got < 0) return Failed(failure);
    if (got == 0) return 0;
    last = got;
    int counted = got > wanted ? wanted : got;
    if (shortChunkRule && got < wanted && got < kShortChunk) counted = 1;
    at += counted;
    wanted -= counted;
  }
  return last;
}
