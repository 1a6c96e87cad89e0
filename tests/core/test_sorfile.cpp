#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <future>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/sor/TSorFile.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> Bytes(const TSorFile& f) { return {f.Buffer(), f.Buffer() + f.BufferSize()}; }

}  // namespace

TEST(TCRC, CcittFalseCheckValue) {
  TCRC crc;
  uint16_t v = 0xFFFF;
  EXPECT_EQ(crc.Update(v, "123456789", 9), 0x29B1);
  EXPECT_EQ(v, 0x29B1);
  uint16_t none = 0xFFFF;
  EXPECT_EQ(crc.Update(none, "", 0), 0xFFFF);
  // Feeding in pieces gives the same value as one pass.
  uint16_t split = 0xFFFF;
  crc.Update(split, "1234", 4);
  crc.Update(split, "56789", 5);
  EXPECT_EQ(split, 0x29B1);
}

TEST(TSorFile, CountingStreamSizesAndCrc) {
  TSorFile c(nullptr, "vw");
  EXPECT_EQ(c.GetMode(), TSorFile::ModeCount);
  EXPECT_EQ(c.RunningCRC(), 0xFFFF);
  c.WriteString("abc");
  c.WriteLong(7);
  EXPECT_EQ(c.Tell(), 8u);
  c.WriteWString(TwString(u"ab"));
  c.WriteFixed("x", 5);
  c.WriteShort(1);
  c.WriteRaw("zz", 0);
  EXPECT_EQ(c.Tell(), 8u + 6 + 5 + 2);

  // The counting stream's CRC equals that of the same bytes written to memory.
  TSorFile m(nullptr, "m");
  m.WriteString("abc");
  m.WriteLong(7);
  m.WriteWString(TwString(u"ab"));
  m.WriteFixed("x", 5);
  m.WriteShort(1);
  EXPECT_EQ(m.RunningCRC(), c.RunningCRC());
  TCRC crc;
  uint16_t v = 0xFFFF;
  EXPECT_EQ(crc.Update(v, m.Buffer(), m.BufferSize()), m.RunningCRC());
  // Reads do nothing in counting mode.
  int32_t x = 5;
  c.ReadLong(x);
  EXPECT_EQ(x, 5);
}

TEST(TSorFile, LittleEndianLayoutAndFixedFields) {
  TSorFile m(nullptr, "m");
  m.WriteShort(-2);
  m.WriteWord(0xABCD);
  m.WriteLong(0x01020304);
  m.WriteFixed("Q", 2);
  m.WriteFixed("abcdef", 2);
  m.WriteFixed("ignored", 0);
  m.WriteWString(TwString(u"\u0416"));
  const std::vector<uint8_t> want = {0xFE, 0xFF, 0xCD, 0xAB, 0x04, 0x03, 0x02, 0x01, 'Q', 0,
                                     'a',  'b',  0x16, 0x04, 0,    0};
  EXPECT_EQ(Bytes(m), want);

  m.Seek(0);
  int16_t s = 0;
  uint16_t w = 0;
  int32_t l = 0;
  TString f1, f2;
  TwString ws;
  m.ReadShort(s);
  m.ReadWord(w);
  m.ReadLong(l);
  m.ReadFixed(f1, 2);
  m.ReadFixed(f2, 2);
  m.ReadWString(ws);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(w, 0xABCD);
  EXPECT_EQ(l, 0x01020304);
  EXPECT_EQ(f1, "Q");
  EXPECT_EQ(f2, "ab");
  EXPECT_EQ(ws, TwString(u"\u0416"));
  EXPECT_EQ(m.error, 0);
}

TEST(TSorFile, ReadFixedStopsAtZero) {
  TSorFile m(nullptr, "m");
  m.LoadBuffer("0F9999", 6);
  TString t;
  m.ReadFixed(t, 6);
  EXPECT_EQ(t, "0F9999");
  m.LoadBuffer("A\0", 2);
  m.ReadFixed(t, 2);
  EXPECT_EQ(t, "A");
  EXPECT_EQ(m.Tell(), 2u);
}

TEST(TSorFile, LongStringStopsAfter1024Bytes) {
  std::vector<char> data(2000, 'x');
  data.push_back(0);
  TSorFile m(nullptr, "m");
  m.LoadBuffer(data.data(), static_cast<uint32_t>(data.size()));
  TString s;
  m.ReadString(s);
  EXPECT_EQ(s.Length(), 1024);
  EXPECT_EQ(m.Tell(), 1024u);  // the next read starts at byte 1025
  m.ReadString(s);
  EXPECT_EQ(s.Length(), 2000 - 1024);
  EXPECT_EQ(m.error, 0);
}

TEST(TSorFile, MemoryReadsAtTheEnd) {
  TSorFile m(nullptr, "m");
  m.LoadBuffer("\x01\x02\x03", 3);
  int32_t l = 42;
  m.ReadLong(l);
  EXPECT_EQ(m.error, TSorFile::ErrEnd);
  EXPECT_EQ(l, 42);  // destination unchanged

  m.Seek(1);  // a seek clears the error even when the position is valid
  EXPECT_EQ(m.error, 0);
  uint8_t raw[4] = {9, 9, 9, 9};
  m.ReadRaw(raw, 4);
  EXPECT_EQ(m.error, TSorFile::ErrEnd);
  EXPECT_EQ(raw[0], 2);
  EXPECT_EQ(raw[1], 3);
  EXPECT_EQ(raw[2], 9);  // only what remained was copied

  m.Seek(0);
  TString s;
  m.ReadString(s);  // no terminator before the end
  EXPECT_EQ(s, "\x01\x02\x03");
  EXPECT_EQ(m.error, TSorFile::ErrEnd);

  m.Seek(4);
  EXPECT_EQ(m.error, TSorFile::ErrSeek);
  EXPECT_EQ(m.Tell(), 3u);  // position left where it was
}

TEST(TSorFile, SetBufferSizeKeepsPrefixAndClampsPosition) {
  TSorFile m(nullptr, "m");
  m.WriteLong(0x04030201);
  m.SetBufferSize(2);
  EXPECT_EQ(m.BufferSize(), 2u);
  EXPECT_EQ(m.Tell(), 2u);
  EXPECT_EQ(m.Buffer()[1], 2);
  m.SetBufferSize(0);
  EXPECT_EQ(m.Buffer(), nullptr);
  EXPECT_EQ(m.Tell(), 0u);
}

TEST(TSorFile, FileModeReportsTheEndOnTheFollowingRead) {
  TTempDir dir;
  std::string path = dir.File("eof.bin");
  {
    TSorFile w(path.c_str(), "wb");
    ASSERT_EQ(w.error, 0);
    w.WriteWord(0x1234);
    EXPECT_EQ(w.error, 0);
  }
  TSorFile r(path.c_str(), "rb");
  ASSERT_EQ(r.error, 0);
  uint16_t a = 0, b = 77;
  r.ReadWord(a);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(r.error, 0);
  r.ReadWord(b);  // reaches the end: no error yet, destination kept
  EXPECT_EQ(b, 77);
  EXPECT_EQ(r.error, 0);
  r.ReadWord(b);  // the read after reports it
  EXPECT_EQ(r.error, TSorFile::ErrEnd);
  EXPECT_EQ(r.Tell(), 2u);
  r.Seek(0);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.Remaining(), 2u);
  std::remove(path.c_str());
}

TEST(TSorFile, FileThatDoesNotOpen) {
  TSorFile r("/nonexistent-dir/x.sor", "rb");
  EXPECT_EQ(r.error, TSorFile::ErrOpen);
  int32_t v = 3;
  r.ReadLong(v);
  EXPECT_NE(r.error, 0);
  EXPECT_EQ(v, 3);
  TSorFile dir(::testing::TempDir().c_str(), "rb");  // opens, but is no file to read
  dir.ReadLong(v);
  EXPECT_EQ(dir.error, TSorFile::ErrRead);
  EXPECT_EQ(v, 3);
  TSorFile w("/nonexistent-dir/x.sor", "wb");
  w.WriteLong(1);
  EXPECT_NE(w.error, 0);
}

// A FIFO named like a trace (nobody writing to it) is refused at once as a read error; the
// read runs beside a watchdog that, should the open block, fails the test and releases it.
TEST(TSorFile, FifoIsRefusedWithoutWaiting) {
  TTempDir dir;
  const std::string path = dir.File("pipe.sor");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&path] {
    TSorFile r(path.c_str(), "rb");
    int32_t v = 3;
    r.ReadLong(v);
    return std::make_pair(static_cast<int>(r.error), v);
  });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the read of a FIFO waited for a writer";
    int w = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // the blocked open returns
    if (w >= 0) ::close(w);
  }
  const auto [error, value] = read.get();
  EXPECT_EQ(error, TSorFile::ErrRead);
  EXPECT_EQ(value, 3);
}

// A file read leaves its buffer to the next read once nothing holds it; bytes a reader still
// holds are never reused, and each read sees its own file's bytes.
TEST(TSorFile, FileBufferIsReusedOnlyWhenFree) {
  TTempDir dir;
  const std::string a = dir.File("a.bin"), b = dir.File("b.bin");
  std::ofstream(a, std::ios::binary) << std::string(1000, 'a');
  std::ofstream(b, std::ios::binary) << std::string(600, 'b');
  const uint8_t* free = nullptr;
  {
    TSorFile r(a.c_str(), "rb");
    free = r.Buffer();
  }
  std::shared_ptr<const uint8_t[]> held;
  {
    TSorFile r(b.c_str(), "rb");
    EXPECT_EQ(r.Buffer(), free);  // nothing held the first file's bytes
    EXPECT_EQ(Bytes(r), std::vector<uint8_t>(600, 'b'));
    held = r.SharedBytes();  // as a trace's large foreign block keeps a span
  }
  TSorFile r(a.c_str(), "rb");
  EXPECT_NE(r.Buffer(), held.get());
  EXPECT_EQ(Bytes(r), std::vector<uint8_t>(1000, 'a'));
  EXPECT_EQ(std::vector<uint8_t>(held.get(), held.get() + 600), std::vector<uint8_t>(600, 'b'));
}

TEST(TSorFile, FileWritesRoundTripAndReportFailure) {
  TTempDir dir;
  std::string path = dir.File("big.bin");
  std::vector<uint8_t> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  uint16_t crcWritten;
  {
    TSorFile w(path.c_str(), "wb");
    for (size_t i = 0; i < data.size(); i += 1000) w.WriteRaw(data.data() + i, 1000);
    w.WriteRaw(data.data(), 100000);  // larger than the write buffer
    EXPECT_EQ(w.Tell(), 300000u);
    crcWritten = w.RunningCRC();
    w.Close();
    EXPECT_EQ(w.error, 0);
  }
  TSorFile r(path.c_str(), "rb");
  EXPECT_EQ(r.Remaining(), 300000u);
  std::vector<uint8_t> back(300000);
  r.ReadRaw(back.data(), 300000);
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100000, back.begin() + 200000));
  TCRC crc;
  uint16_t v = 0xFFFF;
  EXPECT_EQ(crc.Update(v, back.data(), 300000), crcWritten);
  std::remove(path.c_str());

  // A device that refuses every byte: the failure shows in the error code after Close.
  TSorFile full("/dev/full", "wb");
  if (full.error == 0) {
    full.WriteRaw(data.data(), 1000);
    full.Close();
    EXPECT_EQ(full.error, TSorFile::ErrWrite);
  }
}

TEST(TCRC, FastPathMatchesBitwiseReference) {
  auto reference = [](uint16_t c, const std::vector<uint8_t>& d) {
    for (uint8_t b : d) {
      c ^= static_cast<uint16_t>(b << 8);
      for (int i = 0; i < 8; ++i) c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    }
    return c;
  };
  uint32_t seed = 12345;
  TCRC crc;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> d(round * 7 % 61);
    for (auto& b : d) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    uint16_t start = static_cast<uint16_t>(seed);
    uint16_t v = start;
    EXPECT_EQ(crc.Update(v, d.data(), static_cast<uint32_t>(d.size())), reference(start, d)) << round;
  }
}

TEST(TSorFile, BorrowedBytesAreReadInPlaceAndNeverWritten) {
  std::vector<uint8_t> caller = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> original = caller;
  TSorFile m(nullptr, "m");
  m.BorrowBuffer(caller.data(), static_cast<uint32_t>(caller.size()));
  EXPECT_EQ(m.Buffer(), caller.data());  // no copy
  EXPECT_EQ(m.SharedBytes(), nullptr);   // nothing read may keep pointing into them
  EXPECT_EQ(m.ReadInPlace(2), caller.data());
  int32_t v = 0;
  m.ReadLong(v);
  EXPECT_EQ(v, 0x06050403);
  EXPECT_EQ(m.ReadInPlace(1), nullptr);  // nothing left: null, nothing moves, no error
  EXPECT_EQ(m.Tell(), 6u);
  EXPECT_EQ(m.error, 0);

  m.Seek(0);
  m.WriteWord(0xFFFF);  // the stream writes into its own copy
  EXPECT_EQ(caller, original);
  ASSERT_NE(m.Buffer(), caller.data());
  EXPECT_EQ(Bytes(m), (std::vector<uint8_t>{0xFF, 0xFF, 3, 4, 5, 6}));
}

TEST(TSorFile, SharedAndCopiedBytesMayOutliveTheStream) {
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[4]{7, 8, 9, 10});
  TSorFile shared(nullptr, "m");
  shared.ShareBuffer(bytes, 4);
  EXPECT_EQ(shared.Buffer(), bytes.get());
  EXPECT_EQ(shared.SharedBytes().get(), bytes.get());
  shared.Seek(3);
  shared.WriteWord(0);  // a write copies first; the shared bytes stay as they were
  EXPECT_EQ(shared.SharedBytes(), nullptr);
  EXPECT_EQ(bytes[3], 10);
  EXPECT_EQ(shared.BufferSize(), 5u);

  std::vector<uint8_t> caller = {1, 2, 3};
  TSorFile copied(nullptr, "m");
  copied.LoadBuffer(caller.data(), 3);
  EXPECT_NE(copied.Buffer(), caller.data());
  ASSERT_NE(copied.SharedBytes(), nullptr);  // its own copy, which blocks may share
  caller.assign(3, 0);
  EXPECT_EQ(Bytes(copied), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(TSorFile, StringsAtTheEndOfTheData) {
  // Memory and file streams agree: a text cut by the end of the data keeps its bytes and
  // reports the end; a terminated one does not.
  TTempDir dir;
  struct Case {
    std::string bytes;
    const char* text;
    uint8_t error;
    uint32_t position;
  };
  const Case cases[] = {{std::string("ab\0", 3), "ab", 0, 3},
                        {"ab", "ab", TSorFile::ErrEnd, 2},
                        {std::string("\0", 1), "", 0, 1},
                        {std::string(1024, 'x') + "y", nullptr, 0, 1024}};
  for (const Case& c : cases) {
    std::string path = dir.File("s.bin");
    {
      TSorFile w(path.c_str(), "wb");
      w.WriteRaw(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    }
    TSorFile file(path.c_str(), "rb");
    TSorFile memory(nullptr, "m");
    memory.LoadBuffer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    for (TSorFile* f : {&file, &memory}) {
      SCOPED_TRACE(c.bytes.substr(0, 8) + (f == &file ? " file" : " memory"));
      TString s;
      f->ReadString(s);
      if (c.text) EXPECT_EQ(s, c.text);
      else EXPECT_EQ(s.Length(), 1024);
      EXPECT_EQ(f->error, c.error);
      EXPECT_EQ(f->Tell(), c.position);
    }
  }
}

// The same path rewritten shorter and longer between reads: each read sees exactly the file
// as it is now (the kept buffer of the previous read never shows through), and the end is
// reported by the read after the one that reaches it.
TEST(TSorFile, FileThatShrinksOrGrowsBetweenReads) {
  TTempDir dir;
  const std::string path = dir.File("changing.sor");
  for (size_t size : {1000u, 300u, 70000u, 0u, 21u, 5000u}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    TSorFile r(path.c_str(), "rb");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.BufferSize(), size);
    EXPECT_EQ(r.Remaining(), size);
    std::vector<uint8_t> got(size + 8, 0xEE);
    EXPECT_EQ(r.ReadRaw(got.data(), static_cast<int32_t>(size + 8)), size);  // reaches the end
    EXPECT_EQ(std::string(got.begin(), got.begin() + size), content);
    EXPECT_EQ(got[size], 0xEE);  // nothing from beyond the file
    EXPECT_EQ(r.error, 0);
    int16_t v = 5;
    r.ReadShort(v);  // the read after reports it
    EXPECT_EQ(r.error, TSorFile::ErrEnd);
    EXPECT_EQ(v, 5);
  }
}

// A copy of the caller's bytes starts at the same offset within a page as they do: a copy whose
// target lies a few bytes past its source within a page runs many times slower. The copy
// shares the kept buffer of file reads, which a later read never overwrites while the copy
// is held.
TEST(TSorFile, CopiedBytesKeepTheirPageOffsetAndAreNeverOverwritten) {
  std::vector<uint8_t> source(3 * 4096 + 64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13);
  for (size_t at : {0u, 1u, 16u, 100u, 4080u, 4095u}) {
    const uint32_t n = 2 * 4096;
    TSorFile m(nullptr, "m");
    m.LoadBuffer(source.data() + at, n);
    ASSERT_NE(m.Buffer(), source.data() + at);
    EXPECT_EQ((reinterpret_cast<uintptr_t>(m.Buffer()) - reinterpret_cast<uintptr_t>(source.data() + at)) % 4096, 0u)
        << at;
    EXPECT_EQ(Bytes(m), std::vector<uint8_t>(source.begin() + at, source.begin() + at + n));
  }

  TTempDir dir;
  const std::string path = dir.File("other.sor");
  std::ofstream(path, std::ios::binary) << std::string(5000, 'z');
  std::shared_ptr<const uint8_t[]> held;
  {
    TSorFile m(nullptr, "m");
    m.LoadBuffer(source.data() + 5, 6000);
    held = m.SharedBytes();  // as a foreign block of the trace read from it keeps a span
  }
  TSorFile copy(nullptr, "m");
  copy.LoadBuffer(source.data() + 7, 100);
  TSorFile file(path.c_str(), "rb");
  EXPECT_EQ(Bytes(file), std::vector<uint8_t>(5000, 'z'));
  EXPECT_EQ(Bytes(copy), std::vector<uint8_t>(source.begin() + 7, source.begin() + 107));
  EXPECT_EQ(std::vector<uint8_t>(held.get(), held.get() + 6000),
            std::vector<uint8_t>(source.begin() + 5, source.begin() + 6005));
}

// Reads on several threads at once (the measurement thread and the window thread do this):
// each sees its own bytes, whether the stream reads a file or copies memory, and whether an
// earlier image is still held or given back to be reused. The thread sanitizer build runs it.
TEST(TSorFile, ReadsOnSeveralThreadsSeeTheirOwnBytes) {
  TTempDir dir;
  const int kThreads = 4;
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  for (int t = 0; t < kThreads; ++t) {
    paths.push_back(dir.File("t" + std::to_string(t) + ".sor"));
    contents.push_back(std::string(1000 + 3000 * t, static_cast<char>('A' + t)));
    std::ofstream(paths.back(), std::ios::binary) << contents.back();
  }
  std::vector<std::future<int>> runs;
  for (int t = 0; t < kThreads; ++t)
    runs.push_back(std::async(std::launch::async, [&, t] {
      const std::vector<uint8_t> want(contents[t].begin(), contents[t].end());
      int wrong = 0;
      std::shared_ptr<const uint8_t[]> held;
      for (int i = 0; i < 300; ++i) {
        TSorFile f(paths[t].c_str(), "rb");
        TSorFile m(nullptr, "m");
        m.LoadBuffer(want.data(), static_cast<uint32_t>(want.size()));
        if (Bytes(f) != want || Bytes(m) != want) ++wrong;
        if (held && std::vector<uint8_t>(held.get(), held.get() + want.size()) != want) ++wrong;
        held = i % 3 == 0 ? f.SharedBytes() : i % 3 == 1 ? m.SharedBytes() : nullptr;
      }
      return wrong;
    }));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(runs[t].get(), 0) << "thread " << t;
}

// Whatever text is written reads back, and the field after it too: a text at or beyond the
// reader's 1024-unit limit is written cut to 1023 units, and the sizes the blocks announce
// count the same bytes.
TEST(TSorFile, WrittenTextsReadBackWithTheFieldAfterThem) {
  for (int32_t length : {0, 1, 1023, 1024, 1025, 2000}) {
    SCOPED_TRACE(length);
    const std::string text(static_cast<size_t>(length), 'x');
    const std::u16string wide(static_cast<size_t>(length), u'\u0416');
    TSorFile m(nullptr, "m");
    m.WriteString(TString(text.c_str()));
    m.WriteWord(0xBEEF);
    m.WriteWString(TwString(wide.c_str()));
    m.WriteWord(0xCAFE);
    const int32_t kept = length < 1024 ? length : 1023;
    EXPECT_EQ(TSorFile::StringSize(TString(text.c_str())), kept + 1);
    ASSERT_EQ(m.BufferSize(), static_cast<uint32_t>(kept + 1 + 2 + 2 * (kept + 1) + 2));

    TSorFile back(nullptr, "m");
    back.LoadBuffer(m.Buffer(), m.BufferSize());
    TString s;
    TwString w;
    uint16_t after = 0, last = 0;
    back.ReadString(s);
    back.ReadWord(after);
    back.ReadWString(w);
    back.ReadWord(last);
    EXPECT_EQ(s, TString(text.substr(0, static_cast<size_t>(kept)).c_str()));
    EXPECT_EQ(after, 0xBEEF);
    EXPECT_EQ(w.Length(), kept);
    if (kept > 0) {
      EXPECT_EQ(w.c_str()[kept - 1], u'\u0416');
    }
    EXPECT_EQ(last, 0xCAFE);
    EXPECT_EQ(back.error, 0);
  }
}
