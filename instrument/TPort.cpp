#include "instrument/TPort.h"

#include <cstring>

TPort::TPort() = default;

TPort::~TPort() { delete[] Name; }

void TPort::SetParams(const char* name, int rate, int timeOutMs) {
  delete[] Name;
  Name = nullptr;
  if (name != nullptr) {
    std::size_t n = std::strlen(name);
    Name = new char[n + 1];
    std::memcpy(Name, name, n + 1);
  }
  Rate = static_cast<std::uint32_t>(rate);
  TimeOut = static_cast<std::uint32_t>(timeOutMs);
}

// The base has no device: operations a transport does not give a body answer -1.
int TPort::Open() { return -1; }
void TPort::Close() {}
int TPort::Reset() { return -1; }
int TPort::SetLed(int) { return -1; }

int TPort::WriteByte(int value) {
  std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
  return Write(&byte, 1);
}

// Words go on the link high byte first.
int TPort::WriteWord(std::int16_t value) {
  std::uint16_t v = static_cast<std::uint16_t>(value);
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
  return Write(bytes, 2);
}

void TPort::Reserved1() {}
int TPort::Write(const std::uint8_t*, int) { return -1; }

// The reads fill a local buffer first, so a destination is left as it was when the
// bytes did not all arrive.
int TPort::ReadByte(std::uint8_t* destination) {
  std::uint8_t byte = 0;
  if (Read(&byte, 1) <= 0) return 0;
  if (destination != nullptr) *destination = byte;
  return 1;
}

int TPort::ReadWord(std::int16_t* destination) {
  std::uint8_t b[2] = {0, 0};
  if (Read(b, 2) <= 0) return 0;
  if (destination != nullptr) *destination = static_cast<std::int16_t>(b[0] | (b[1] << 8));
  return 1;
}

int TPort::ReadWordBE(std::int16_t* destination) {
  std::uint8_t b[2] = {0, 0};
  if (Read(b, 2) <= 0) return 0;
  if (destination != nullptr) *destination = static_cast<std::int16_t>((b[0] << 8) | b[1]);
  return 1;
}

int TPort::Read(std::uint8_t*, int) { return -1; }
void TPort::Sleep(int) {}
int TPort::GetRate() { return static_cast<int>(Rate); }
int TPort::GetBlockSize() { return 0; }
int TPort::Reserved2() { return 0; }
int TPort::SetQueues(int, int) { return -1; }

int TransferPieceSize(TPort& port, int total, int recordSize) {
  if (recordSize < 1) recordSize = 1;
  int limit = port.GetBlockSize();
  if (limit < 0) return total > 0 ? total : 0;
  if (limit == 0) limit = port.GetRate() < 200001 ? 64 : 512;
  int piece = limit / recordSize * recordSize;
  return piece > 0 ? piece : recordSize;
}
