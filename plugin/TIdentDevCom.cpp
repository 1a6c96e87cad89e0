#include "plugin/TIdentDevCom.h"

#include <ctime>

#include "instrument/TPort.h"
#include "instrument/TXKMDevInfo.h"

namespace {

// One command byte and its one-byte answer. The write result is not looked at: a write
// that failed shows up as the missing answer.
int AskByte(TPort* port, std::uint8_t command, std::uint8_t* answer) {
  if (port == nullptr) return 1;
  port->WriteByte(command);
  std::uint8_t byte = 0;
  if (port->ReadByte(&byte) == 0) return 0;
  if (answer != nullptr) *answer = byte;
  return 1;
}

}  // namespace

int TIdentDevCom::Ping(TPort* port, std::uint8_t* reply) { return AskByte(port, 0x80, reply); }

int TIdentDevCom::ReadStatus(TPort* port, std::uint8_t* status) { return AskByte(port, 0x08, status); }

int TIdentDevCom::ReadInfo(TPort* port, TXKMDevInfo* info) {
  if (port == nullptr || info == nullptr) return 0;
  port->WriteByte(0x50);
  std::uint8_t reply[kInfoSize] = {};
  if (port->Read(reply, kInfoSize) <= 0) return 0;
  DecodeInfo(reply, info);
  return 1;
}

int TIdentDevCom::GetDevInfo(TPort* port, TXKMDevInfo* info) {
  if (port == nullptr || info == nullptr) return kNoPort;
  // A transport without a reset answers -1, which counts as done.
  if (port->Reset() == 0) return kNoLink;
  if (Ping(port, &info->LinkReply) == 0) return kNoLink;
  if (ReadStatus(port, &info->Status) == 0) return kNoStatus;
  if (ReadInfo(port, info) == 0) return kNoInfo;
  return kIdentified;
}

void TIdentDevCom::DecodeInfo(const std::uint8_t reply[kInfoSize], TXKMDevInfo* info) {
  info->DevType = static_cast<std::uint16_t>(reply[0] | (reply[1] << 8));
  info->SerialNumber = static_cast<std::uint16_t>(reply[2] | (reply[3] << 8));
  // Whole part, then the fraction in units of 0.00002.
  info->Clock = reply[4] + (reply[5] + 256.0 * reply[6]) * 0.00002;
  info->Date = InfoDate(reply[7], reply[8]);
  info->Firmware1 = reply[9];
  info->Firmware2 = reply[10];
}

std::int32_t TIdentDevCom::InfoDate(std::uint8_t monthCounter, std::uint8_t day) {
  // The counter is spread over month and year with truncating division, so counter 0
  // gives month 0 of 1990 and counter 12 month 12 of 1990, which mktime carries into
  // January 1991: either way the month that lies `counter` months after January 1990.
  int c = monthCounter;
  std::tm t{};
  t.tm_sec = 0;
  t.tm_min = 0;
  t.tm_hour = 0;
  t.tm_mday = day;
  t.tm_mon = (c - 1) % 12 + 1;
  t.tm_year = 1990 + (c - 1) / 12 - 1900;
  t.tm_isdst = 1;
  std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1) || seconds < INT32_MIN || seconds > INT32_MAX) return -1;
  return static_cast<std::int32_t>(seconds);
}
