// The older format's reader and writer against files laid out by hand: every field at its
// offset, the versions that carry trailing bytes, byte identity of a read and a write, and
// truncated or damaged files refused with the record left empty.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>

#include "core/system/TFileReplace.h"
#include "tests/convert/TrcFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace {
mode_t FileMode(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}
}  // namespace

using namespace trc_test;

namespace {

int OpenDescriptors() {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++count;
  }
  return count;
}

void ExpectEmpty(const TTrcData& d) {
  EXPECT_EQ(d.version, 0);
  EXPECT_TRUE(d.comment.empty());
  EXPECT_TRUE(d.events.empty());
  EXPECT_TRUE(d.points.empty());
  EXPECT_TRUE(d.trailing.empty());
}

}  // namespace

TEST(TrcFile, EveryHeaderFieldIsReadFromItsOffset) {
  TrcFile f;
  f.version = 0x303B;
  f.fibre = "MM-0.85";
  f.groupIndex = 1.5f;
  f.range = 40.5f;
  f.start = -0.25f;
  f.end = 39.75f;
  f.pulse = 1000.0f;
  f.n = 2;
  f.model = 520;
  f.modelSub = 0x1234;
  f.reserved36 = 1.25f;
  f.exponent = 9;
  f.modeFlag = 1;
  f.reserved44a = 0xA1B2C3D4;
  f.reserved44b = -2.0f;
  f.year = 2005;
  f.day = 31;
  f.month = 12;
  f.minute = 59;
  f.hour = 23;
  f.reserved76 = 0x55;
  f.second = 58;
  f.reserved78 = 0x01020304;
  f.comment = "abc";
  f.events = {{0.5f, 0.25f, 1, 2, 3, 4, -45}};
  f.points = {-32768, 0, 32767};
  f.trailing = {7, 250};

  TTrcData d;
  const auto bytes = f.Bytes();
  ASSERT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(d.version, 0x303B);
  EXPECT_EQ(d.FibreText(), "MM-0.85");
  EXPECT_EQ(d.groupIndex, 1.5f);
  EXPECT_EQ(d.acquisitionRange, 40.5f);
  EXPECT_EQ(d.traceStart, -0.25f);
  EXPECT_EQ(d.traceEnd, 39.75f);
  EXPECT_EQ(d.pulseWidth, 1000.0f);
  EXPECT_EQ(d.n, 2);
  EXPECT_EQ(d.model, 520);
  EXPECT_EQ(d.modelSub, 0x1234);
  EXPECT_EQ(d.reserved36, std::bit_cast<uint32_t>(1.25f));
  EXPECT_EQ(d.averagingExponent, 9);
  EXPECT_EQ(d.modeFlag, 1);
  EXPECT_EQ(d.reserved44[0], 0xA1B2C3D4u);
  EXPECT_EQ(d.reserved44[1], std::bit_cast<uint32_t>(-2.0f));
  EXPECT_EQ(d.date.year, 2005);
  EXPECT_EQ(d.date.day, 31);
  EXPECT_EQ(d.date.month, 12);
  EXPECT_EQ(d.time.minute, 59);
  EXPECT_EQ(d.time.hour, 23);
  EXPECT_EQ(d.time.reserved, 0x55);
  EXPECT_EQ(d.time.second, 58);
  EXPECT_EQ(d.reserved78, 0x01020304u);
  EXPECT_EQ(d.comment, "abc");
  ASSERT_EQ(d.events.size(), 1u);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(d.events[0].f[k], f.events[0][k]) << k;
  EXPECT_EQ(d.points, f.points);
  EXPECT_EQ(d.trailing, f.trailing);
}

// A fibre text of eight characters has no terminator in the file; the next field follows.
TEST(TrcFile, AFibreTextFillingItsEightBytes) {
  TrcFile f;
  f.fibre = "SM-12.34";
  TTrcData d;
  const auto bytes = f.Bytes();
  ASSERT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(d.FibreText(), "SM-12.34");
  EXPECT_EQ(d.groupIndex, f.groupIndex);
}

TEST(TrcFile, VersionsAndTrailingBytes) {
  struct Case {
    uint16_t version;
    int result;
    size_t trailing;
  };
  const Case cases[] = {
      {0x3030, 0, 0}, {0x3039, 0, 0},  {0x303A, 0, 3},  {0x303C, 0, 3},  {0x303E, 0, 3},
      {0x303F, 0, 0}, {0x3040, -1, 0}, {0x3130, -1, 0}, {0x2F3C, -1, 0}, {0x0000, -1, 0},
  };
  for (const Case& c : cases) {
    TrcFile f;
    f.version = c.version;
    // The three bytes follow the points whether the version announces them or not.
    TTrcData d;
    const auto bytes = f.Bytes();
    EXPECT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), c.result) << std::hex << c.version;
    EXPECT_EQ(d.trailing.size(), c.trailing) << std::hex << c.version;
    if (c.result == 0) {
      EXPECT_EQ(d.points, f.points);
      EXPECT_EQ(d.n, 3);
    } else {
      ExpectEmpty(d);
    }
  }
}

TEST(TrcFile, ARefusedFileIsClosedAgain) {
  TTempDir dir;
  TrcFile f;
  f.version = 0x3040;
  WriteBytes(dir.File("new.trc"), f.Bytes());
  const int before = OpenDescriptors();
  TTrcData d;
  EXPECT_EQ(d.Read(dir.File("new.trc").c_str()), -1);
  EXPECT_EQ(OpenDescriptors(), before);
  f.version = 0x303C;
  WriteBytes(dir.File("old.trc"), f.Bytes());
  EXPECT_EQ(d.Read(dir.File("old.trc").c_str()), 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(TrcFile, FilesThatCannotBeRead) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("folder.trc"));
  WriteBytes(dir.File("empty.trc"), {});
  TTrcData d;
  EXPECT_EQ(d.Read(dir.File("missing.trc").c_str()), -1);
  EXPECT_EQ(d.Read(dir.File("folder.trc").c_str()), -1);
  EXPECT_EQ(d.Read(dir.File("empty.trc").c_str()), -1);
  EXPECT_EQ(d.Read(nullptr), -1);
  EXPECT_EQ(d.Read(""), -1);
  ExpectEmpty(d);
}

// Every length short of the whole file: a header, comment, event or point cut short refuses
// the file; trailing bytes cut short keep those that are there and read the rest as 0.
TEST(TrcFile, TruncatedAtEveryLength) {
  TrcFile f;
  f.events = {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13}};
  const auto whole = f.Bytes();
  const size_t beforeTrailing = whole.size() - f.trailing.size();
  for (size_t length = 0; length < whole.size(); ++length) {
    TTrcData d;
    const int result = d.ReadBuffer(whole.data(), length);
    if (length < beforeTrailing) {
      EXPECT_EQ(result, -1) << length;
      ExpectEmpty(d);
    } else {
      ASSERT_EQ(result, 0) << length;
      std::vector<uint8_t> expected = f.trailing;
      for (size_t i = length - beforeTrailing; i < expected.size(); ++i) expected[i] = 0;
      EXPECT_EQ(d.trailing, expected) << length;
      EXPECT_EQ(d.points, f.points);
    }
  }
}

// Counts that promise more than the file holds, up to the largest a count can say.
TEST(TrcFile, CountsBeyondTheFileAreRefused) {
  struct Case {
    const char* what;
    size_t offset;
  };
  const Case cases[] = {{"comment", 52}, {"events", 58}, {"points", 64}};
  for (const Case& c : cases) {
    for (uint16_t count : {uint16_t(100), uint16_t(65535)}) {
      auto bytes = TrcFile().Bytes();
      bytes[c.offset] = static_cast<uint8_t>(count);
      bytes[c.offset + 1] = static_cast<uint8_t>(count >> 8);
      TTrcData d;
      EXPECT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), -1) << c.what << " " << count;
      ExpectEmpty(d);
    }
  }
  // n = 65535 with three bytes after the points: a file of many averages whose noise bytes
  // were cut. It reads, with the three bytes and 65532 zeros.
  auto bytes = TrcFile().Bytes();
  bytes[30] = bytes[31] = 0xFF;
  TTrcData d;
  ASSERT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(d.trailing.size(), 65535u);
  EXPECT_EQ(d.trailing[2], 42);
  EXPECT_EQ(d.trailing[3], 0);
}

// A file read and written again is the same file, reserved values included.
TEST(TrcFile, ReadThenWriteIsAByteIdentity) {
  TTempDir dir;
  TrcFile f;
  f.events = {{0.5f, 0.2f, 0.4f, 0.45f, 0.55f, 0.6f, -50.0f}, {0.1f, 0.3f, 0, 1.0f, 1.2f, 0, 0}};
  f.reserved76 = 0;
  const auto bytes = f.Bytes();
  WriteBytes(dir.File("a.trc"), bytes);
  TTrcData d;
  ASSERT_EQ(d.Read(dir.File("a.trc").c_str()), 0);
  ASSERT_EQ(d.Write(dir.File("b.trc").c_str()), 0);
  EXPECT_EQ(ReadBytes(dir.File("b.trc")), bytes);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// The writer always writes the version that carries trailing bytes, so a record without
// them (read from an older version) gets n zero bytes and reads back whole.
TEST(TrcFile, AnOlderVersionIsWrittenWithZeroTrailingBytes) {
  TrcFile f;
  f.version = 0x3039;
  f.trailing = {};
  TTrcData d;
  auto bytes = f.Bytes();
  ASSERT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), 0);
  f.version = 0x303C;
  f.trailing = {0, 0, 0};
  EXPECT_EQ(d.Image(), f.Bytes());
}

TEST(TrcFile, AFailedWriteKeepsTheOldFile) {
  TTempDir dir;
  const std::string path = dir.File("kept.trc");
  const auto old = TrcFile().Bytes();
  WriteBytes(path, old);
  TTrcData d;
  ASSERT_EQ(d.ReadBuffer(old.data(), old.size()), 0);
  d.comment = "changed";
  ::chmod(path.c_str(), 0444);
  {
    TFileSizeLimit full(old.size() / 2);  // the disk fills up half way through the file
    EXPECT_EQ(d.Write(path.c_str()), -1);
  }
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(FileMode(path), 0444u);  // the mode too is as it was
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  // A target that is a folder, and a folder that does not exist.
  std::filesystem::create_directory(dir.File("folder.trc"));
  EXPECT_EQ(d.Write(dir.File("folder.trc").c_str()), -1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.trc")));
  EXPECT_EQ(d.Write(dir.File("no/such.trc").c_str()), -1);
  EXPECT_EQ(d.Write(""), -1);
}

// A link planted at the name the temporary file takes is never written through nor removed,
// and a target that is a link keeps being one: the file it points at is replaced.
TEST(TrcFile, WriteNeitherFollowsPlantedLinksNorReplacesALink) {
  TTempDir dir;
  const std::string real = dir.File("real.trc"), link = dir.File("link.trc"), victim = dir.File("victim");
  WriteBytes(real, TrcFile().Bytes());
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  const std::string planted = FileReplaceTempName(link.c_str());
  ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  TTrcData d;
  const auto old = TrcFile().Bytes();
  ASSERT_EQ(d.ReadBuffer(old.data(), old.size()), 0);
  d.comment = "new";
  ASSERT_EQ(d.Write(link.c_str()), 0);
  EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(real), d.Image());
  ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A pipe named like a trace is refused at once, not waited on until someone writes to it.
TEST(TrcFile, APipeIsRefusedAtOnce) {
  TTempDir dir;
  const std::string fifo = dir.File("pipe.trc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return TTrcData().Read(fifo.c_str()); });
  const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) {  // free the reader: a writer that comes and goes
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(answered) << "the read waits on the pipe";
  EXPECT_EQ(read.get(), -1);
  EXPECT_EQ(TTrcData().Read(dir.Path().c_str()), -1);  // a folder
  EXPECT_EQ(TTrcData().Read("/dev/null"), -1);        // a device
}

TEST(TrcFile, EventKinds) {
  struct Case {
    float f0, f5;
    int kind;
  };
  // The limits are the decimal numbers 0.1 and 0.001: a stored 0.1f (a marker at 100.0 m)
  // lies just above 0.1 and makes an event of the table.
  const Case cases[] = {{0, 0.2f, 0},
                        {5, 0.11f, 0},
                        {0, 0.1f, 0},
                        {0.001f, 0.1f, 0},
                        {0, std::nextafter(0.1f, 0.0f), 2},
                        {0.001f, std::nextafter(0.1f, 0.0f), 1},
                        {std::nextafter(0.001f, 0.0f), 0, 2},
                        {0.0009f, 0, 2},
                        {0, 0.05f, 2},
                        {1.0f, -3.0f, 1},
                        {-1.0f, 0, 2}};
  for (const Case& c : cases) {
    TTrcEvent e;
    e.f[0] = c.f0;
    e.f[5] = c.f5;
    EXPECT_EQ(TTrcData::EventKind(e), c.kind) << c.f0 << " " << c.f5;
  }
}

TEST(TrcFile, TrailingLevels) {
  struct Case {
    uint16_t model;
    int index;
    uint8_t byte;
    double dB;
  };
  const Case cases[] = {
      {500, 20, 40, -29.8},  {500, 3, 40, -17.0},   {500, 16, 40, -17.0},   {500, 17, 40, -29.8},
      {500, 20, 100, -20.0}, {500, 20, 99, -32.75}, {520, 4, 0, -15.0},     {520, 5, 0, -27.8},
      {600, 0, 0, -15.0},    {600, 1, 255, -27.75}, {700, 30, 255, -27.75},
  };
  for (const Case& c : cases) {
    TTrcData d;
    d.model = c.model;
    d.trailing.assign(40, 0);
    d.trailing[c.index] = c.byte;
    EXPECT_NEAR(d.TrailingLevel(c.index), c.dB, 1e-12) << c.model << " " << c.index << " " << int(c.byte);
  }
  TTrcData d;
  EXPECT_EQ(d.TrailingLevel(0), -15.0);  // no byte: read as 0
}

// The setter takes the level as an unsigned 16-bit number: a level in whole negative dB
// wraps, as the instruments' software stored it.
TEST(TrcFile, SettingATrailingLevel) {
  struct Case {
    int32_t level;
    uint8_t byte;
  };
  const Case cases[] = {{0, 104}, {17000, 188}, {-17, 134}, {12800, 104}, {-32400, 254}, {50, 105}};
  for (const Case& c : cases) {
    TTrcData d;
    d.trailing.assign(2, 0);
    d.SetTrailingLevel(1, c.level);
    EXPECT_EQ(d.trailing[1], c.byte) << c.level;
    EXPECT_EQ(d.trailing[0], 0);
  }
  TTrcData d;
  d.trailing.assign(2, 9);
  d.SetTrailingLevel(2, 0);
  d.SetTrailingLevel(-1, 0);
  EXPECT_EQ(d.trailing, (std::vector<uint8_t>{9, 9}));
}

// Berlin's rules as a POSIX zone text, so the tests need no time zone database.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// The header's date and time are the local time they name, summer or winter time as the zone
// had it then: the seconds since 1970 are those of that clock time, and splitting them again
// gives the fields back, in any zone and season.
TEST(TrcFile, DateAndTimeAreTheLocalTimeStored) {
  struct Case {
    const char* zone;
    TTrcDate date;
    TTrcTime time;
    std::time_t utc;  // the clock time read as UTC
    int offset;       // the zone's offset from UTC then, in seconds
  };
  const Case cases[] = {
      {"UTC", {2005, 14, 7}, {30, 13, 0, 45}, 1121347845, 0},
      {"UTC", {2005, 15, 1}, {0, 12, 0, 0}, 1105790400, 0},
      {kBerlin, {2005, 14, 7}, {30, 13, 0, 45}, 1121347845, 7200},  // summer time
      {kBerlin, {2005, 15, 1}, {0, 12, 0, 0}, 1105790400, 3600},    // winter time
      {kBerlin, {2005, 31, 12}, {59, 23, 0, 59}, 1136073599, 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " month " + std::to_string(c.date.month));
    TimeZone zone(c.zone);
    TTrcData d;
    d.date = c.date;
    d.time = c.time;
    EXPECT_EQ(d.DateTime(), c.utc - c.offset);
    d.date.year = 105;  // years since 1900 read the same
    EXPECT_EQ(d.DateTime(), c.utc - c.offset);

    TTrcData back;
    back.time.reserved = 9;
    back.SetDateTime(d.DateTime());
    EXPECT_EQ(back.date.year, 105);
    EXPECT_EQ(back.date.day, c.date.day);
    EXPECT_EQ(back.date.month, c.date.month);
    EXPECT_EQ(back.time.hour, c.time.hour);
    EXPECT_EQ(back.time.minute, c.time.minute);
    EXPECT_EQ(back.time.second, c.time.second);
    EXPECT_EQ(back.time.reserved, 0);
  }
}

// A file the user may not write is not replaced: the write answers -1 and the file keeps its
// bytes and mode. Run as a user who is not root, against the system's own checks.
TEST(TrcFile, AFileTheUserMayNotWriteIsNotReplaced) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool own;  // owned by the user the write runs as; else root's
    mode_t mode;
    int result;
  } cases[] = {
      {"own, read-only", true, 0444, -1},
      {"another's, readable", false, 0644, -1},
      {"own, writable", true, 0600, 0},
  };
  TTrcData d;
  const auto old = TrcFile().Bytes();
  ASSERT_EQ(d.ReadBuffer(old.data(), old.size()), 0);
  d.comment = "new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.own && !root) continue;  // only root can hand a file to another owner
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    const std::string path = dir.File("kept.trc");
    WriteBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.own) {
      ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    }
    EXPECT_EQ(other_user::Run([&] { return d.Write(path.c_str()) == 0 ? 0 : 1; }), c.result == 0 ? 0 : 1);
    EXPECT_EQ(ReadBytes(path), c.result == 0 ? d.Image() : old);
    EXPECT_EQ(FileMode(path), c.mode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}
