/*
 * A test sets the fields of a TrcFile, Bytes() turns them into a file image, and WriteBytes puts
 * it on disk for the code under test; ReadBytes fetches a file back for byte comparison. The
 * header's comment, event and point counts come from the containers, so tests that need wrong
 * counts or a cut file alter the returned bytes. TimeZone changes the whole process's zone, so its
 * objects must nest.
 */
#pragma once
// Older-format files laid out by hand, byte by byte at the offsets of the format's field
// table, without the reader or writer under test; and small helpers around them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "modules/convert/TTrcData.h"

namespace trc_test {

// The fields of a file as plain values; Bytes() lays them out.
struct TrcFile {
  uint16_t version = 0x303C;
  std::string fibre = "SM-1.55";
  float groupIndex = 1.4682f;
  float range = 20.0f;
  float start = 0.0f;
  float end = 10.0f;
  float pulse = 100.0f;
  // Not derived from trailing: versions that carry trailing bytes are read as having n of them,
  // missing ones as 0, so change both together.
  uint16_t n = 3;
  uint16_t model = 500;
  uint16_t modelSub = 7;
  float reserved36 = 66.67f;
  uint16_t exponent = 4;
  uint16_t modeFlag = 1;
  uint32_t reserved44a = 0;
  float reserved44b = 30.0f;
  // Years since 1900, so 105 is 2005.
  uint16_t year = 105;
  uint8_t day = 17, month = 6, minute = 34, hour = 12, reserved76 = 0, second = 56;
  uint32_t reserved78 = 0;
  std::string comment = "line 4";
  std::vector<std::vector<float>> events;  // seven floats each
  std::vector<int16_t> points = {1000, 900, 800, 700, 600};
  std::vector<uint8_t> trailing = {40, 41, 42};

  std::vector<uint8_t> Bytes() const {
    // At most eight bytes are copied; a shorter text is ended by the zeros already in b.
    std::vector<uint8_t> b(82, 0);
    // Low byte first whatever the host's order: 0x303C is stored as 3C 30.
    auto u16 = [&](size_t at, uint16_t v) {
      b[at] = static_cast<uint8_t>(v);
      b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto u32 = [&](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    auto f32 = [&](size_t at, float v) { u32(at, std::bit_cast<uint32_t>(v)); };
    u16(0, version);
    std::memcpy(&b[2], fibre.data(), fibre.size() < 8 ? fibre.size() : 8);
    f32(10, groupIndex);
    f32(14, range);
    f32(18, start);
    f32(22, end);
    f32(26, pulse);
    u16(30, n);
    u16(32, model);
    u16(34, modelSub);
    f32(36, reserved36);
    u16(40, exponent);
    u16(42, modeFlag);
    u32(44, reserved44a);
    f32(48, reserved44b);
    u16(52, static_cast<uint16_t>(comment.size()));
    u16(58, static_cast<uint16_t>(events.size()));
    u16(64, static_cast<uint16_t>(points.size()));
    u16(70, year);
    b[72] = day;
    b[73] = month;
    b[74] = minute;
    b[75] = hour;
    b[76] = reserved76;
    b[77] = second;
    u32(78, reserved78);
    // The variable parts follow the 82-byte header without padding. With the defaults the points
    // start at 82 + 6 = 88 and the file has 88 + 10 + 3 = 101 bytes.
    for (char c : comment) b.push_back(static_cast<uint8_t>(c));
    for (const auto& e : events) {
      // Each event takes 28 bytes; another length would shift everything after it.
      EXPECT_EQ(e.size(), 7u);
      for (float f : e) {
        const uint32_t v = std::bit_cast<uint32_t>(f);
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
      }
    }
    for (int16_t p : points) {
      b.push_back(static_cast<uint8_t>(p));
      b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(p) >> 8));
    }
    b.insert(b.end(), trailing.begin(), trailing.end());
    return b;
  }
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a test step under another time zone and restores the one before.
class TimeZone {
public:
  explicit TimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv.
    if (had_) previous_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (had_)
      ::setenv("TZ", previous_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  // Tells an unset TZ from an empty one, which previous_ alone cannot.
  bool had_ = false;
  std::string previous_;
};

}  // namespace trc_test
