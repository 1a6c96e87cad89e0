#pragma once
// A simulated handheld computer on the other end of an ActiveSync link, with an instrument
// built in. It answers the remote calls a desktop makes to the communication library on
// the handheld (start and end of the link, file probes, named calls with input and output
// blocks) on a virtual clock, and passes the instrument's bytes through RAPI_OutArray and
// RAPI_InArray. Every output block it hands out is counted until it comes back.
//
// Device-side choices: the link's start event comes at once unless told otherwise; the
// library answers only at the path where it lies; RAPI_InArray with a positive count
// answers 1 and the bytes when that many are waiting, otherwise it waits the connection's
// time-out and answers 0 with no bytes; with a negative count it answers what is waiting
// (up to the count) at once, or waits the time-out and answers 0. RAPI_Reset restarts the
// instrument and drops what it says while restarting, answering 1.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/RemoteApi.h"
#include "sim/SimDevice.h"

// The stream a stream-mode call answers with: held by the desktop, never read.
class TRemoteStream {
public:
  std::u16string Function;
};

class TSimHandheld final : public TRemoteApi {
public:
  static constexpr const char16_t* kStorageLibrary = u"\\Storage\\Software\\Quorvex\\lib\\hbr_rapi.dll";

  TSimHandheld();
  ~TSimHandheld() override;

  // --- what the handheld is like
  bool InitWorks = true;       // the link can be asked for
  bool EventComes = true;      // the start event arrives ...
  int EventDelayMs = 5;        // ... this long after the request
  bool StartSucceeds = true;   // the start it reports
  std::set<std::u16string> Files{kStorageLibrary};  // files present on the handheld
  std::uint8_t ConnectReply = 0;  // first byte of the RAPI_Connect answer
  std::int32_t BlockSize = 512;
  std::int32_t ResetResult = 1;
  TSimDevice* Instrument = nullptr;  // not owned; null: nothing answers
  // Faults: calls that fail, calls that go through but return no block, and scripted
  // output blocks that replace a function's own answer.
  std::set<std::u16string> Failing;
  std::set<std::u16string> NoBlock;
  std::map<std::u16string, std::vector<std::uint8_t>> Scripted;

  // --- what was seen
  std::int64_t NowMs = 0;             // the virtual clock
  int Inits = 0;
  int Uninits = 0;
  std::vector<std::u16string> Probes;  // file attribute queries, in order
  std::vector<std::string> Calls;      // function names, in order (streams too)
  std::vector<std::vector<std::uint8_t>> Inputs;  // the input block of each call
  std::string PortName;                // as RAPI_Connect gave it
  std::int32_t Rate = 0;
  std::int32_t TimeOutMs = 0;
  std::int32_t Led = -1;
  std::vector<std::uint8_t> Received;  // bytes passed to the instrument
  int BlocksHandedOut = 0;
  int BlocksFreed = 0;
  int StrangeFrees = 0;                // FreeBlock of something not handed out
  int StreamsOpen() const { return static_cast<int>(streams.size()); }
  int BlocksOutstanding() const { return static_cast<int>(blocks.size()); }
  bool Linked() const { return linked; }
  std::vector<std::uint8_t>& Pending() { return pending; }

  bool Init() override;
  TStart WaitStarted(int timeOutMs) override;
  void Uninit() override;
  std::uint32_t GetFileAttributes(const std::u16string& path) override;
  bool Invoke(const std::u16string& library, const std::u16string& function, const std::vector<std::uint8_t>& input,
              std::uint8_t** output, std::uint32_t* outputSize) override;
  TRemoteStream* InvokeStream(const std::u16string& library, const std::u16string& function) override;
  void ReleaseStream(TRemoteStream* stream) override;
  void FreeBlock(std::uint8_t* block) override;

private:
  bool Reachable(const std::u16string& library) const;
  std::vector<std::uint8_t> Answer(const std::u16string& function, const std::vector<std::uint8_t>& input);
  void FeedInstrument(std::uint8_t byte);

  bool initAsked = false;
  bool linked = false;
  std::vector<std::uint8_t> pending;  // bytes the instrument sent, not yet read
  std::set<std::uint8_t*> blocks;
  std::vector<std::unique_ptr<TRemoteStream>> streams;
};
