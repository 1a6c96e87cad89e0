/*
 * Carries port operations to a library on the handheld through the remote API: an operation packs
 * its arguments into a byte block, Call invokes a named function there, and the reply block is
 * unpacked. Open starts the link, finds the library, takes a stream and then connects; later calls
 * use the LibraryPath found on the way. CloseStep takes this down in reverse order and serves
 * Close, the destructor and a failed connect. Integers travel as four bytes, lowest first.
 */
#include "modules/ident/syncscout/THZTQUsbSpi.h"

#include <chrono>
#include <cstring>
#include <thread>

// Searched from first to last, so when two of these paths exist on the handheld the earlier one is
// used.
const char16_t* const THZTQUsbSpi::kLibraryPaths[5] = {
    u"\\DiskOnChip\\Quorvex\\lib\\hbr_rapi.dll",
    u"\\IPSM\\Quorvex\\lib\\hbr_rapi.dll",
    u"\\Hard Disk\\Quorvex\\lib\\hbr_rapi.dll",
    u"\\Hard Disk\\Software\\Quorvex\\lib\\hbr_rapi.dll",
    u"\\Storage\\Software\\Quorvex\\lib\\hbr_rapi.dll",
};

bool ReadInt32(const std::vector<std::uint8_t>& block, std::size_t at, std::int32_t& value) {
  if (block.size() < at + 4) return false;
  std::uint32_t v = static_cast<std::uint32_t>(block[at]) | (static_cast<std::uint32_t>(block[at + 1]) << 8) |
                    (static_cast<std::uint32_t>(block[at + 2]) << 16) | (static_cast<std::uint32_t>(block[at + 3]) << 24);
  value = static_cast<std::int32_t>(v);
  return true;
}

void AppendInt32(std::vector<std::uint8_t>& block, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  // The value 300 (0x12C) is appended as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

int TakeInArrayReply(const std::vector<std::uint8_t>& reply, std::uint8_t* buffer, int count) {
  std::int32_t result = 0;
  if (!ReadInt32(reply, 0, result)) return 0;
  // Widened to 64 bits before negating, because the most negative int has no positive counterpart
  // in 32 bits.
  std::size_t wanted = count < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(count)) : static_cast<std::size_t>(count);
  std::size_t held = reply.size() - 4;
  std::size_t copied = wanted < held ? wanted : held;
  if (buffer != nullptr && copied > 0) std::memcpy(buffer, reply.data() + 4, copied);
  if (buffer == nullptr) copied = 0;
  if (count < 0) {
    // A count: never more than the bytes handed over.
    if (result < 0) return 0;
    // With count -10, a result of 6 and only 4 bytes held, copied is 4 and 4 is returned.
    return static_cast<std::size_t>(result) > copied ? static_cast<int>(copied) : result;
  }
  // All or nothing: success only when every byte asked for came with the reply; a
  // negative result is a failure like 0, so no caller takes it for bytes read.
  if (result <= 0 || copied < wanted) return 0;
  return result;
}

THZTQUsbSpi::THZTQUsbSpi() : THZTQUsbSpi(HostRemoteApi()) {}

THZTQUsbSpi::THZTQUsbSpi(TRemoteApi& api) : Api(api) { Error = kNoDevice; }

THZTQUsbSpi::~THZTQUsbSpi() { CloseStep(); }

void THZTQUsbSpi::SetParams(const char* name, int rate, int timeOutMs) {
  if (name != nullptr && name[0] != 0) {
    TPort::SetParams(name, rate, timeOutMs);
    return;
  }
  // No name: the stored one stays (copied first, the base frees it); rate and time-out are taken.
  std::string kept = Name != nullptr ? Name : "";
  bool hadName = Name != nullptr;
  TPort::SetParams(hadName ? kept.c_str() : nullptr, rate, timeOutMs);
}

bool THZTQUsbSpi::FindLibrary() {
  LibraryPath.clear();
  for (const char16_t* path : kLibraryPaths) {
    if (Api.GetFileAttributes(path) != TRemoteApi::kInvalidAttributes) {
      LibraryPath = path;
      return true;
    }
  }
  return false;
}

bool THZTQUsbSpi::StartLink() {
  if (!Api.Init()) return false;
  // The search asks the handheld for file attributes, so it waits until the link is ready. If
  // either step fails the link is ended here, and Open must not end it again.
  if (Api.WaitStarted(kStartWaitMs) == TRemoteApi::TStart::Ready && FindLibrary()) return true;
  Api.Uninit();
  return false;
}

int THZTQUsbSpi::Open() {
  Error = kOpen;
  if (!StartLink()) {
    Error = kNoDevice;
    return Error;
  }
  Stream = Api.InvokeStream(LibraryPath, u"RAPI_LoadCommDll");
  if (Stream == nullptr) {
    Api.Uninit();
    Error = kNoDevice;
    return Error;
  }
  std::vector<std::uint8_t> input;
  // The request is the name with its terminator, then rate and time-out: "A", 9600 and 1000 make 1
  // + 1 + 4 + 4 = 10 bytes.
  if (Name != nullptr) input.assign(Name, Name + std::strlen(Name));
  input.push_back(0);
  AppendInt32(input, static_cast<std::int32_t>(Rate));
  AppendInt32(input, static_cast<std::int32_t>(TimeOut));
  std::vector<std::uint8_t> output;
  // Call is true only for a non-empty reply, which makes output[0] valid; that byte becomes the
  // port's error.
  Error = Call(u"RAPI_Connect", input, output) ? output[0] : static_cast<std::uint8_t>(kNoDevice);
  // CloseStep sets Error to kNoDevice, so Open returns that here whatever byte the reply held.
  if (Error != kOpen) CloseStep();
  return Error;
}

void THZTQUsbSpi::CloseStep() {
  std::vector<std::uint8_t> unused;
  // The unload request goes first because it still needs the link that Uninit ends. Its result is
  // ignored so that the cleanup runs to the end.
  Call(u"RAPI_UnloadCommDll", {}, unused);
  if (Stream != nullptr) Api.ReleaseStream(Stream);
  Stream = nullptr;
  Api.Uninit();
  Error = kNoDevice;
}

void THZTQUsbSpi::Close() { CloseStep(); }

bool THZTQUsbSpi::Call(const char16_t* function, const std::vector<std::uint8_t>& input,
                       std::vector<std::uint8_t>& output) {
  output.clear();
  std::uint8_t* block = nullptr;
  std::uint32_t size = 0;
  bool ok = Api.Invoke(LibraryPath, function, input, &block, &size);
  // Every block handed back is released, also an empty one or one of a failed call.
  if (block != nullptr) {
    if (ok && size > 0) output.assign(block, block + size);
    Api.FreeBlock(block);
  }
  // A call that succeeds without data counts as failed, so callers may rely on at least one byte.
  return ok && !output.empty();
}

bool THZTQUsbSpi::CallInt(const char16_t* function, const std::vector<std::uint8_t>& input, std::int32_t& result) {
  std::vector<std::uint8_t> output;
  return Call(function, input, output) && ReadInt32(output, 0, result);
}

int THZTQUsbSpi::Reset() {
  std::int32_t result = 0;
  // A failed call gives -1 here, while the other integer requests give 0.
  return CallInt(u"RAPI_Reset", {}, result) ? result : -1;
}

int THZTQUsbSpi::SetLed(int on) {
  std::vector<std::uint8_t> input;
  AppendInt32(input, on);
  std::int32_t result = 0;
  return CallInt(u"RAPI_LEDManage", input, result) ? result : 0;
}

int THZTQUsbSpi::Write(const std::uint8_t* buffer, int n) {
  if (n < 0 || (buffer == nullptr && n > 0)) return 0;
  std::vector<std::uint8_t> input;
  AppendInt32(input, n);
  input.insert(input.end(), buffer, buffer + n);
  std::int32_t result = 0;
  return CallInt(u"RAPI_OutArray", input, result) ? result : 0;
}

int THZTQUsbSpi::Read(std::uint8_t* buffer, int n) {
  if (buffer == nullptr) return 0;
  std::vector<std::uint8_t> input;
  // The sign of n goes out unchanged, and TakeInArrayReply uses the same sign to decide whether a
  // partial reply is acceptable.
  AppendInt32(input, n);
  std::vector<std::uint8_t> output;
  if (!Call(u"RAPI_InArray", input, output)) return 0;
  return TakeInArrayReply(output, buffer, n);
}

void THZTQUsbSpi::Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::uint16_t>(ms)));
}

int THZTQUsbSpi::GetRate() {
  std::int32_t result = 0;
  return CallInt(u"RAPI_GetSpeed", {}, result) ? result : 0;
}

int THZTQUsbSpi::GetBlockSize() {
  std::int32_t result = 0;
  return CallInt(u"RAPI_Block", {}, result) ? result : 0;
}
