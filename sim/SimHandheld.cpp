/*
 * Answers a desktop's remote calls from memory, on a clock that moves only when a call would have
 * waited. A successful Init followed by WaitStarted brings the link up; library calls then need
 * the link and the library's presence in Files. Invoke records each call, has Answer build the
 * reply and hands it out as a heap block that must come back through FreeBlock. Bytes written to
 * the instrument leave its replies in pending, where RAPI_InArray collects them.
 */
#include "sim/SimHandheld.h"

#include <algorithm>

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Numbers in the blocks are low byte first: 512 becomes 00 02 00 00.
void PutInt32(std::vector<std::uint8_t>& block, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// On a block that is too short, value keeps what it had.
bool GetInt32(const std::vector<std::uint8_t>& block, std::size_t at, std::int32_t& value) {
  if (block.size() < at + 4) return false;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | block[at + static_cast<std::size_t>(i)];
  value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

TSimHandheld::TSimHandheld() = default;

TSimHandheld::~TSimHandheld() {
  // Blocks the desktop never gave back are released here; BlocksOutstanding shows their number
  // before that.
  for (std::uint8_t* block : blocks) delete[] block;
}

bool TSimHandheld::Init() {
  ++Inits;
  if (!InitWorks) return false;
  initAsked = true;
  return true;
}

TRemoteApi::TStart TSimHandheld::WaitStarted(int timeOutMs) {
  if (!initAsked) return TStart::Failed;
  // Each call counts the delay afresh: with an event after 5 ms, a wait of 3 moves the clock by 3
  // and times out, however often it is repeated.
  if (!EventComes || EventDelayMs > timeOutMs) {
    NowMs += timeOutMs;
    return TStart::TimedOut;
  }
  NowMs += EventDelayMs;
  linked = StartSucceeds;
  return linked ? TStart::Ready : TStart::Failed;
}

void TSimHandheld::Uninit() {
  ++Uninits;
  initAsked = false;
  linked = false;
}

std::uint32_t TSimHandheld::GetFileAttributes(const std::u16string& path) {
  Probes.push_back(path);
  if (!linked || Files.count(path) == 0) return kInvalidAttributes;
  return 0x20;  // an ordinary file
}

bool TSimHandheld::Reachable(const std::u16string& library) const { return linked && Files.count(library) != 0; }

TRemoteStream* TSimHandheld::InvokeStream(const std::u16string& library, const std::u16string& function) {
  Calls.push_back(Narrow(function));
  // An empty input keeps Inputs in step with Calls, so the same index means the same call in both.
  Inputs.emplace_back();
  if (!Reachable(library) || Failing.count(function) != 0 || function != u"RAPI_LoadCommDll") return nullptr;
  streams.push_back(std::make_unique<TRemoteStream>());
  streams.back()->Function = function;
  return streams.back().get();
}

void TSimHandheld::ReleaseStream(TRemoteStream* stream) {
  std::erase_if(streams, [&](const std::unique_ptr<TRemoteStream>& s) { return s.get() == stream; });
}

void TSimHandheld::FreeBlock(std::uint8_t* block) {
  // The pointer is only looked up until it is known to be ours; a block given back a second time
  // is no longer in the set and counts as strange.
  auto it = blocks.find(block);
  if (it == blocks.end()) {
    ++StrangeFrees;
    return;
  }
  delete[] block;
  blocks.erase(it);
  ++BlocksFreed;
}

bool TSimHandheld::Invoke(const std::u16string& library, const std::u16string& function,
                          const std::vector<std::uint8_t>& input, std::uint8_t** output, std::uint32_t* outputSize) {
  Calls.push_back(Narrow(function));
  Inputs.push_back(input);
  *output = nullptr;
  *outputSize = 0;
  // A failing call stops before Answer, so it is recorded but changes neither the settings nor the
  // instrument.
  if (!Reachable(library) || Failing.count(function) != 0) return false;
  std::vector<std::uint8_t> answer = Answer(function, input);
  // The script replaces just the block: Answer has already run, so a scripted RAPI_OutArray still
  // feeds the instrument.
  if (auto s = Scripted.find(function); s != Scripted.end()) answer = s->second;
  if (NoBlock.count(function) != 0 || answer.empty()) return true;
  auto* block = new std::uint8_t[answer.size()];
  std::copy(answer.begin(), answer.end(), block);
  blocks.insert(block);
  ++BlocksHandedOut;
  *output = block;
  *outputSize = static_cast<std::uint32_t>(answer.size());
  return true;
}

void TSimHandheld::FeedInstrument(std::uint8_t byte) {
  Received.push_back(byte);
  if (Instrument == nullptr) return;
  // Burst delays are not applied here; the bytes can be read at once.
  for (const TSimBurst& burst : Instrument->OnByte(byte)) pending.insert(pending.end(), burst.bytes.begin(), burst.bytes.end());
}

std::vector<std::uint8_t> TSimHandheld::Answer(const std::u16string& function, const std::vector<std::uint8_t>& input) {
  std::vector<std::uint8_t> out;
  if (function == u"RAPI_Connect") {
    // The port name up to its zero, then the rate and the time-out.
    auto zero = std::find(input.begin(), input.end(), 0);
    if (zero == input.end()) return {1};
    std::size_t at = static_cast<std::size_t>(zero - input.begin()) + 1;
    std::int32_t rate = 0, timeOut = 0;
    // The block must end right after the two numbers: "COM1:" with its zero takes 6 bytes, so 14
    // in all. A wrong size leaves the earlier port settings alone.
    if (!GetInt32(input, at, rate) || !GetInt32(input, at + 4, timeOut) || input.size() != at + 8) return {1};
    PortName.assign(input.begin(), zero);
    Rate = rate;
    TimeOutMs = timeOut;
    return {ConnectReply};
  }
  if (function == u"RAPI_UnloadCommDll") return {0};
  if (function == u"RAPI_Reset") {
    if (Instrument != nullptr) Instrument->OnReset();
    pending.clear();
    PutInt32(out, ResetResult);
    return out;
  }
  if (function == u"RAPI_LEDManage") {
    if (!GetInt32(input, 0, Led)) return {};
    PutInt32(out, 1);
    return out;
  }
  if (function == u"RAPI_GetSpeed") {
    PutInt32(out, Rate);
    return out;
  }
  if (function == u"RAPI_Block") {
    PutInt32(out, BlockSize);
    return out;
  }
  if (function == u"RAPI_OutArray") {
    std::int32_t n = 0;
    // The leading count must match the bytes that follow, so 3 data bytes need a block of 7;
    // otherwise nothing reaches the instrument.
    if (!GetInt32(input, 0, n) || n < 0 || input.size() != 4 + static_cast<std::size_t>(n)) {
      PutInt32(out, 0);
      return out;
    }
    for (std::size_t i = 4; i < input.size(); ++i) FeedInstrument(input[i]);
    PutInt32(out, 1);
    return out;
  }
  if (function == u"RAPI_InArray") {
    std::int32_t count = 0;
    if (!GetInt32(input, 0, count)) return {};
    // Widened before the sign change, since the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    std::size_t wanted = count < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(count)) : static_cast<std::size_t>(count);
    bool enough = count < 0 ? !pending.empty() : pending.size() >= wanted;
    // With 4 bytes waiting, a count of -10 takes those 4, while 10 waits out the time-out, answers
    // 0 and leaves them for a later call.
    if (!enough || wanted == 0) {
      NowMs += TimeOutMs;
      PutInt32(out, 0);
      return out;
    }
    std::size_t take = std::min(wanted, pending.size());
    PutInt32(out, count < 0 ? static_cast<std::int32_t>(take) : 1);
    out.insert(out.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take));
    return out;
  }
  // An unknown function gives an empty answer, which Invoke reports as success without a block.
  return {};
}
