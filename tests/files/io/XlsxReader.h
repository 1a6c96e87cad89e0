#pragma once
// Reads the cells of an .xlsx workbook's first sheet back for the tests: the zip container's
// central directory, the sheet's XML inflated with zlib, and each cell's reference and text
// (a number as written, an inline or shared string as its text).
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace files_test {

class XlsxReader {
public:
  explicit XlsxReader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The named member's contents; empty when it is not there or cannot be inflated.
  std::string Member(const std::string& name) const {
    size_t end = bytes.size() < 22 ? std::string::npos : bytes.size() - 22;
    while (end != std::string::npos && U32(end) != 0x06054b50) end = end == 0 ? std::string::npos : end - 1;
    if (end == std::string::npos) return {};
    size_t at = U32(end + 16);
    for (uint16_t k = 0, n = U16(end + 10); k < n && at + 46 <= bytes.size(); ++k) {
      uint16_t method = U16(at + 10);
      uint32_t packed = U32(at + 20), size = U32(at + 24);
      uint16_t nameLength = U16(at + 28), extra = U16(at + 30), comment = U16(at + 32);
      uint32_t local = U32(at + 42);
      std::string member(bytes.data() + at + 46, nameLength);
      at += 46u + nameLength + extra + comment;
      if (member != name) continue;
      size_t data = local + 30u + U16(local + 26) + U16(local + 28);
      if (data + packed > bytes.size()) return {};
      if (method == 0) return std::string(bytes.data() + data, packed);
      std::string out(size, '\0');
      z_stream z{};
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data));
      z.avail_in = packed;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = size;
      int rc = inflate(&z, Z_FINISH);
      inflateEnd(&z);
      return rc == Z_STREAM_END ? out : std::string();
    }
    return {};
  }

  // The first member that is not whole (it does not inflate to the size and CRC the central
  // directory records, or its local header says otherwise), or "" when every one is; "(none)"
  // when there is no directory to read.
  std::string BrokenMember() const {
    size_t end = bytes.size() < 22 ? std::string::npos : bytes.size() - 22;
    while (end != std::string::npos && U32(end) != 0x06054b50) end = end == 0 ? std::string::npos : end - 1;
    if (end == std::string::npos || U16(end + 10) == 0) return "(none)";
    size_t at = U32(end + 16);
    for (uint16_t k = 0, n = U16(end + 10); k < n; ++k) {
      if (at + 46 > bytes.size()) return "(directory)";
      uint32_t crc = U32(at + 16), packed = U32(at + 20), size = U32(at + 24), local = U32(at + 42);
      uint16_t nameLength = U16(at + 28), extra = U16(at + 30), comment = U16(at + 32);
      std::string name(bytes.data() + at + 46, nameLength);
      at += 46u + nameLength + extra + comment;
      std::string data = Member(name);
      if (data.size() != size || U32(local) != 0x04034b50 || U32(local + 14) != crc || U32(local + 18) != packed ||
          U32(local + 22) != size ||
          crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) != crc)
        return name;
    }
    return "";
  }

  // The first sheet's cells by reference ("A1", "B3", ...).
  std::map<std::string, std::string> Cells() const {
    std::map<std::string, std::string> cells;
    std::string xml = Member("xl/worksheets/sheet1.xml");
    for (size_t at = xml.find("<c r=\""); at != std::string::npos; at = xml.find("<c r=\"", at + 1)) {
      size_t refEnd = xml.find('"', at + 6);
      size_t close = xml.find("</c>", at);
      if (refEnd == std::string::npos || close == std::string::npos) break;
      std::string cell = xml.substr(at, close - at);
      std::string ref = xml.substr(at + 6, refEnd - at - 6);
      cells[ref] = Between(cell, "<v>", "</v>") + Between(cell, "<t>", "</t>");
    }
    return cells;
  }

  // The name of the first sheet in the workbook.
  std::string FirstSheetName() const {
    std::string xml = Member("xl/workbook.xml");
    size_t at = xml.find("<sheet name=\"");
    if (at == std::string::npos) return {};
    at += 13;
    return xml.substr(at, xml.find('"', at) - at);
  }

private:
  static std::string Between(const std::string& text, const char* open, const char* close) {
    size_t a = text.find(open);
    if (a == std::string::npos) return {};
    a += std::strlen(open);
    size_t b = text.find(close, a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
  }
  uint16_t U16(size_t at) const {
    if (at + 2 > bytes.size()) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  }
  uint32_t U32(size_t at) const {
    if (at + 4 > bytes.size()) return 0;
    return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
  }

  std::vector<char> bytes;
};

}  // namespace files_test
