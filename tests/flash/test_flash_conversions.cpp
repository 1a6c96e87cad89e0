// The handheld's float and the 24-bit address bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "modules/flash/reader/TQn4Flash.h"
#include "sim/HandheldFlash.h"

namespace {

struct FloatCase {
  std::uint8_t bytes[4];
  float value;
};

TEST(DspToFloat, Table) {
  const FloatCase cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 1.0f},          // exponent 0, mantissa 0
      {{0x01, 0x00, 0x00, 0x00}, 2.0f},
      {{0xFF, 0x00, 0x00, 0x00}, 0.5f},          // exponent -1
      {{0x00, 0x80, 0x00, 0x00}, -1.0f},         // sign in bit 7 of the second byte
      {{0x00, 0x40, 0x00, 0x00}, 1.5f},          // top mantissa bit
      {{0x03, 0x20, 0x00, 0x00}, 10.0f},         // 1.25 x 8
      {{0x00, 0x00, 0x00, 0x01}, 1.0f + std::ldexp(1.0f, -23)},  // last byte least significant
      {{0x81, 0x00, 0x00, 0x00}, 0.0f},          // biased exponent 0: zero
  };
  for (const FloatCase& c : cases) EXPECT_EQ(DspToFloat(c.bytes), c.value) << c.value;
  const std::uint8_t inf[4] = {0x80, 0x00, 0x00, 0x00};  // biased exponent 255
  EXPECT_TRUE(std::isinf(DspToFloat(inf)));
  const std::uint8_t nan[4] = {0x80, 0x00, 0x00, 0x01};
  EXPECT_TRUE(std::isnan(DspToFloat(nan)));
}

TEST(DspToFloat, TheSimulatedHandheldWritesWhatTheReaderReads) {
  for (float v : {1.0f, 10.0f, 9.765625f, -3.25f, 0.001f, 12345.678f}) {
    std::uint8_t b[4];
    THandheldFlash::FloatToDsp(v, b);
    EXPECT_EQ(DspToFloat(b), v);
  }
}

TEST(Put24, WritesTheLow24BitsLeastSignificantFirst) {
  struct {
    std::uint32_t value;
    std::uint8_t bytes[3];
  } cases[] = {{0x010000, {0x00, 0x00, 0x01}},
               {0x070000, {0x00, 0x00, 0x07}},
               {0x123456, {0x56, 0x34, 0x12}},
               {0xAB123456, {0x56, 0x34, 0x12}},
               {0, {0, 0, 0}}};
  for (const auto& c : cases) {
    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    Put24(out, c.value);
    EXPECT_EQ(out[0], c.bytes[0]);
    EXPECT_EQ(out[1], c.bytes[1]);
    EXPECT_EQ(out[2], c.bytes[2]);
    EXPECT_EQ(out[3], 0xEE);  // nothing beyond the three bytes
  }
}

}  // namespace
