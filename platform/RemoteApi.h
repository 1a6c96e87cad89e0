#pragma once
// The remote calls to a handheld computer connected through ActiveSync: start and end of
// the link, a file-attribute probe and the call of a named function in a library on the
// handheld, with an input block and an output block. On Linux there is no ActiveSync
// service: the default backend reports the link unavailable. Tests put a simulated
// handheld behind this interface.
#include <cstdint>
#include <string>
#include <vector>

class TRemoteStream;

class TRemoteApi {
public:
  static constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;
  // What the wait for the link's start event saw.
  enum class TStart { Ready, TimedOut, Failed };

  virtual ~TRemoteApi() = default;
  // Asks for the link; false when it cannot even be asked for.
  virtual bool Init() = 0;
  // Waits at most timeOutMs for the link's start event: Ready when it came and the link is
  // up, Failed when it came with a failed start, TimedOut when it did not come.
  virtual TStart WaitStarted(int timeOutMs) = 0;
  // Ends the link (also after a failed start).
  virtual void Uninit() = 0;
  // The attributes of a file on the handheld; kInvalidAttributes when it does not exist.
  virtual std::uint32_t GetFileAttributes(const std::u16string& path) = 0;
  // A call in block mode: true when the call went through; the output block (made by the
  // link, released with FreeBlock) and its size then describe the reply, null and 0 when
  // the function returned nothing.
  virtual bool Invoke(const std::u16string& library, const std::u16string& function,
                      const std::vector<std::uint8_t>& input, std::uint8_t** output,
                      std::uint32_t* outputSize) = 0;
  // A call in stream mode: the stream the function answers with, null when it failed.
  virtual TRemoteStream* InvokeStream(const std::u16string& library, const std::u16string& function) = 0;
  virtual void ReleaseStream(TRemoteStream* stream) = 0;
  virtual void FreeBlock(std::uint8_t* block) = 0;
};

// The backend of this system on Linux: no ActiveSync, so the link never starts.
class TUnavailableRemoteApi final : public TRemoteApi {
public:
  bool Init() override { return false; }
  TStart WaitStarted(int) override { return TStart::Failed; }
  void Uninit() override {}
  std::uint32_t GetFileAttributes(const std::u16string&) override { return kInvalidAttributes; }
  bool Invoke(const std::u16string&, const std::u16string&, const std::vector<std::uint8_t>&, std::uint8_t** output,
              std::uint32_t* outputSize) override;
  TRemoteStream* InvokeStream(const std::u16string&, const std::u16string&) override { return nullptr; }
  void ReleaseStream(TRemoteStream*) override {}
  void FreeBlock(std::uint8_t*) override {}
};

// The backend of the process: set by whoever has one (a test's simulated handheld); null
// means the unavailable one. Not owned.
TRemoteApi* DefaultRemoteApi();
void SetDefaultRemoteApi(TRemoteApi* api);
// The backend a module uses: the program's (offered through the exported function
// QvHostRemoteApi), else the unavailable one. Never null.
TRemoteApi& HostRemoteApi();
