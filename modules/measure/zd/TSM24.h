#pragma once
// Reader of the optical unit's serial memory, paged through the instrument (command 0x28):
// kinds 0 and 1 have 64-byte pages behind a device-select byte with block bits, kind 2
// has 256-byte pages at plain addresses. The unit text there is "00", its CRC-16 (high
// byte first) and an INI text ending in NUL.
#include <cstdint>

class TPort;

class TSM24 {
public:
  static constexpr int kTextBuffer = 2048;  // what ReadText's output must hold

  TSM24(TPort* port, int kind) : Port(port), Kind(kind) {}

  int PageSize() const { return Kind == 2 ? 256 : 64; }
  // Reads length bytes from address into out (room for length bytes). With all false
  // the read stops at the first NUL. Answers the count copied, -1 when a page did not come.
  int ReadPages(int address, std::uint8_t* out, int length, bool all);
  // The unit text into out (kTextBuffer bytes, zeroed first), NUL-terminated. 1 the text
  // and its CRC agree; 0 they differ or the text has no NUL; -1 no "00" mark or a page
  // missing.
  int ReadText(char* out);

  TPort* Port;
  int Kind;
};
