#pragma once
// The transport of syncscout: an instrument built into a handheld computer that is reached
// through ActiveSync. Every port operation is a remote call of a named function in the
// communication library on the handheld, which talks to the instrument there; this side
// only sends the call's input block and takes what it relies on from the output block.
// Integers in the blocks are 32-bit little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "instrument/TPort.h"
#include "platform/RemoteApi.h"

class THZTQUsbSpi : public TPort {
public:
  static constexpr int kStartWaitMs = 1000;
  // Where the communication library may lie on the handheld, searched in this order.
  static const char16_t* const kLibraryPaths[5];

  THZTQUsbSpi();
  explicit THZTQUsbSpi(TRemoteApi& api);
  ~THZTQUsbSpi() override;

  void SetParams(const char* name, int rate, int timeOutMs) override;
  int Open() override;
  void Close() override;
  int Reset() override;
  int SetLed(int on) override;
  int Write(const std::uint8_t* buffer, int n) override;
  int Read(std::uint8_t* buffer, int n) override;
  void Sleep(int ms) override;
  int GetRate() override;
  int GetBlockSize() override;

  // The communication library found on the handheld; empty until found.
  std::u16string LibraryPath;

private:
  bool StartLink();
  bool FindLibrary();
  void CloseStep();
  // One call in block mode: true and the output block's bytes when the call went through
  // and returned a block; the block is released in every case.
  bool Call(const char16_t* function, const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output);
  // A call whose answer is the first int32 of its output block; false when it failed or
  // its block is too short to hold one.
  bool CallInt(const char16_t* function, const std::vector<std::uint8_t>& input, std::int32_t& result);

  TRemoteApi& Api;
  TRemoteStream* Stream = nullptr;  // held, neither read nor written, while connected
};

// The int32 at the start of a block; false when the block is shorter than 4 bytes.
bool ReadInt32(const std::vector<std::uint8_t>& block, std::size_t at, std::int32_t& value);
void AppendInt32(std::vector<std::uint8_t>& block, std::int32_t value);
// What a read of count bytes answers from an InArray reply (int32 result, then data): the
// data bytes are copied into buffer (at most |count|, never more than the reply holds).
// Never more than what was copied is reported as read: a reply claiming more than it
// carries answers what it carries (negative count) or a failed read (positive count).
// A reply too short to hold the result, or a negative result, is a failed read (0).
int TakeInArrayReply(const std::vector<std::uint8_t>& reply, std::uint8_t* buffer, int count);
