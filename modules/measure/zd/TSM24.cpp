#include "modules/measure/zd/TSM24.h"

#include <cstring>
#include <vector>

#include "core/sor/TSorFile.h"
#include "instrument/TPort.h"

namespace {
// Kinds 0 and 1 address a page through the device-select byte (0xA0 with the block bits
// 8-10 of the address moved up by one) followed by the byte address.
int Fold(int x) { return 0xA000 + (x & 0x700) * 2 + (x & 0xFF); }
}  // namespace

int TSM24::ReadPages(int address, std::uint8_t* out, int length, bool all) {
  if (!Port || !out || length <= 0) return 0;
  const int page = PageSize();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(page));
  int copied = 0;
  for (int j = 0; j < (length - 1) / page + 1; ++j) {
    int a = Kind < 2 ? Fold(address + 64 * j) : address + j * page;
    std::uint8_t request[3] = {0x28, std::uint8_t((a >> 8) & 0xFF), std::uint8_t(a & 0xFF)};
    Port->Write(request, 3);
    if (Port->Read(buffer.data(), page) <= 0) return -1;
    for (int i = 0; i < page && copied < length; ++i) {
      if (!all && buffer[static_cast<std::size_t>(i)] == 0) return copied;
      out[copied++] = buffer[static_cast<std::size_t>(i)];
    }
  }
  return copied;
}

int TSM24::ReadText(char* out) {
  std::memset(out, 0, kTextBuffer);
  const int length = Kind == 2 ? 512 : 64;
  std::uint8_t head[512] = {};
  int n = ReadPages(0, head, length, true);
  if (n < 0) return -1;
  // The mark may sit anywhere in the first three bytes.
  if (!((head[0] == '0' && head[1] == '0') || (head[1] == '0' && head[2] == '0'))) return -1;
  const std::uint16_t expected = static_cast<std::uint16_t>(head[2] << 8 | head[3]);
  std::memcpy(out, head + 4, static_cast<std::size_t>(length - 4));
  // The text area: 508 bytes of kind 2, up to 2044 of kinds 0 and 1, NUL included.
  int area = length - 4;
  if (n == 64) {
    int more = ReadPages(64, reinterpret_cast<std::uint8_t*>(out) + 60, 1984, false);
    if (more < 0) return -1;
    area = 60 + more + 1;  // the NUL the read stopped at, when it found one
    if (more >= 1984) area = 2044;
  }
  // The CRC covers the text up to its NUL, which must lie inside the text read; the
  // buffer was zeroed, so nothing past the data is ever looked at.
  const void* nul = std::memchr(out, 0, static_cast<std::size_t>(area));
  if (!nul) {
    std::memset(out, 0, kTextBuffer);
    return 0;
  }
  std::uint32_t textLength = static_cast<std::uint32_t>(static_cast<const char*>(nul) - out);
  std::uint16_t crc = 0;
  TCRC().Update(crc, out, textLength);
  return crc == expected ? 1 : 0;
}
