// The ActiveSync transport's handling of what the handheld answers: whatever output block
// each remote call returns (any length, any result), an open, the identification
// exchange and reads of either sign end without a crash, never report more bytes than the
// count asked for, never copy past the caller's buffer, and release every block.
//
// The input scripts the handheld: each call takes the next record, a header byte (bit 7:
// the call fails, bit 6: no block, low 6 bits: the block's length) and that many bytes.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "instrument/TXKMDevInfo.h"
#include "plugin/TIdentDevCom.h"
#include "modules/ident/syncscout/THZTQUsbSpi.h"

class TRemoteStream {};

namespace {

class TScriptedHandheld final : public TRemoteApi {
public:
  TScriptedHandheld(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  ~TScriptedHandheld() override {
    if (!blocks.empty()) std::abort();  // a block was never released
  }

  bool Init() override { return Take() != 0xFF; }
  TStart WaitStarted(int) override {
    std::uint8_t b = Take();
    return b < 0xC0 ? TStart::Ready : (b < 0xE0 ? TStart::TimedOut : TStart::Failed);
  }
  void Uninit() override {}
  std::uint32_t GetFileAttributes(const std::u16string&) override {
    return (Take() & 1) != 0 ? kInvalidAttributes : 0x20;
  }
  bool Invoke(const std::u16string&, const std::u16string&, const std::vector<std::uint8_t>&, std::uint8_t** output,
              std::uint32_t* outputSize) override {
    *output = nullptr;
    *outputSize = 0;
    std::uint8_t header = Take();
    std::size_t n = header & 0x3F;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(Take());
    if ((header & 0x40) == 0 && n > 0) {
      auto* block = new std::uint8_t[n];
      for (std::size_t i = 0; i < n; ++i) block[i] = bytes[i];
      blocks.insert(block);
      *output = block;
      *outputSize = static_cast<std::uint32_t>(n);
    }
    return (header & 0x80) == 0;
  }
  TRemoteStream* InvokeStream(const std::u16string&, const std::u16string&) override {
    return (Take() & 1) != 0 ? nullptr : &stream;
  }
  void ReleaseStream(TRemoteStream*) override {}
  void FreeBlock(std::uint8_t* block) override {
    if (blocks.erase(block) == 0) std::abort();  // not one of ours, or released twice
    delete[] block;
  }

private:
  std::uint8_t Take() { return at < size ? data[at++] : 0; }
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::set<std::uint8_t*> blocks;
  TRemoteStream stream;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TScriptedHandheld handheld(data, size);
  {
    THZTQUsbSpi port(handheld);
    port.SetParams("COM1", 115200, 800);
    port.Open();
    TXKMDevInfo info{};
    TIdentDevCom().GetDevInfo(&port, &info);
    for (int count : {-300, -1, 1, 16, 64}) {
      std::vector<std::uint8_t> buffer(count < 0 ? -count : count);
      int got = port.Read(buffer.data(), count);
      if (count < 0 && got > -count) std::abort();
      if (count > 0 && got < 0) std::abort();
    }
    port.Reset();
    port.SetLed(1);
    port.GetRate();
    port.GetBlockSize();
    const std::uint8_t bytes[3] = {0x80, 0x08, 0x50};
    port.Write(bytes, 3);
  }
  return 0;
}
