#pragma once
// The identification exchange: the first conversation with any instrument. A link check
// (0x80), a status byte (0x08) and an 11-byte information reply (0x50) fill the first
// 22 bytes of the device record. Used by every identification module and, when it
// attaches, by every measurement module's device.
#include <cstdint>

class TPort;
class TXKMDevInfo;

class TIdentDevCom {
public:
  // Results of GetDevInfo.
  enum { kIdentified = 0, kNoPort = 1, kNoLink = 3, kNoStatus = 4, kNoInfo = 7 };
  static constexpr int kInfoSize = 11;

  // Each answers 1 on success and 0 when the reply did not come. Without a port, Ping
  // and ReadStatus do nothing and succeed; ReadInfo fails.
  int Ping(TPort* port, std::uint8_t* reply);
  int ReadStatus(TPort* port, std::uint8_t* status);
  int ReadInfo(TPort* port, TXKMDevInfo* info);
  // Reset, link check, status, information; nothing is retried and what was read before
  // a failure stays in the record. Returns one of the results above.
  int GetDevInfo(TPort* port, TXKMDevInfo* info);

  // Fills record bytes 2-21 from an information reply as it arrived on the link.
  static void DecodeInfo(const std::uint8_t reply[kInfoSize], TXKMDevInfo* info);
  // The instrument date: midnight starting day `day` of the month that lies
  // monthCounter months after January 1990, as local time with daylight saving in
  // force; -1 when the C library cannot represent it.
  static std::int32_t InfoDate(std::uint8_t monthCounter, std::uint8_t day);
};
