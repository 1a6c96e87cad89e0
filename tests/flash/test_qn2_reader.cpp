// Device type 100 against the simulated handheld: pages with their echoes, the directory
// round trip, the level conversion and the two text files.
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/flash/FlashFixture.h"

namespace {

// The line comes back without its newline. A file that cannot be opened gives an empty string, so
// a missing text file shows up as a failed comparison in the caller.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Binds the shared fixture to TQn2Flash and device type 100. SetUp points the reader's text files
// at a temporary folder, so that ReadTrace leaves its output where the test can read it.
class Qn2 : public FlashFixtureT<TQn2Flash> {
protected:
  Qn2() : FlashFixtureT<TQn2Flash>(100) {}
  void SetUp() override {
    FlashFixtureT<TQn2Flash>::SetUp();
    reader.TextFolder = folder.Path().string();
  }
  // The ramp has as many values as r.points, so the point count must be set before the call.
  void Add(int position, THandheldFlash::Record r) {
    device.AddRecordValues(position, r, RampValues(r.points, false));
  }
  // Joins pages 0 to 3 into one buffer. With 32-byte entries and 1024-byte pages that is 4096
  // bytes for 128 entries, so entry n starts at byte n x 32.
  std::vector<std::uint8_t> DirectoryPages() const {
    std::vector<std::uint8_t> all;
    for (std::uint32_t p = 0; p < 4; ++p) {
      auto page = device.Page(p);
      all.insert(all.end(), page.begin(), page.end());
    }
    return all;
  }
  TTempDir folder;
};

// Entry 0 stays free and answers 1, while entry 3 keeps its own position as its index. The index
// of refraction is held times 100000, so 147500 reads back as 1.475. The year stays 19, without a
// century, and the letter and hour are 0 for this type.
TEST_F(Qn2, ListsUsedEntriesWithTheirFields) {
  THandheldFlash::Record r;
  r.number = 12;
  r.pulseCode = 201;
  r.averaging = 128;
  r.index100000 = 147500;
  r.day = 4;
  r.month = 5;
  r.year = 19;
  Add(3, r);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  EXPECT_EQ(reader.MaxRecords(), 128);
  TFlashRecordInfo out;
  EXPECT_EQ(reader.GetRecordInfo(0, &out), 1);
  ASSERT_EQ(reader.GetRecordInfo(3, &out), 0);
  EXPECT_EQ(out.Number, 12);
  EXPECT_EQ(out.PulseWidth, 2000);
  EXPECT_EQ(out.AveragingCount, 2);  // 128 x 64 / 4096
  EXPECT_NEAR(out.RefractiveIndex, 1.475, 1e-12);
  EXPECT_EQ(out.Day, 4);
  EXPECT_EQ(out.Month, 5);
  EXPECT_EQ(out.Year, 19);
  EXPECT_EQ(out.Letter, 0);
  EXPECT_EQ(out.Hour, 0);
}

TEST_F(Qn2, DeletingAndWritingBackChangesOnlyThatStatus) {
  THandheldFlash::Record r;
  // A page holds 32 entries, so these positions take the first and last entry of page 0, the first
  // of page 1, one inside page 2 and the last of the directory.
  for (int pos : {0, 31, 32, 77, 127}) {
    r.number = pos + 1;
    Add(pos, r);
  }
  const auto before = DirectoryPages();
  ASSERT_EQ(reader.ReadDirectory(), 0);
  ASSERT_EQ(reader.DeleteRecord(77), 0);
  EXPECT_EQ(reader.DeleteRecord(77), 1);  // already free
  EXPECT_EQ(reader.DeleteRecord(5), 1);   // never used
  ASSERT_EQ(reader.WriteDirectory(), 0);
  const auto after = DirectoryPages();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Entry 77 starts at byte 2464, and its first byte is the status. Deleting sets that byte to
    // 255, the value of a free entry, and leaves the other 31 bytes of the entry as they were.
    if (i == 77 * 32) {
      EXPECT_EQ(after[i], 255);
      continue;
    }
    EXPECT_EQ(after[i], before[i]) << "byte " << i;
  }
}

// Writing back needs a complete copy of the directory in the reader. It is refused both before the
// first read and after a read that failed, since a partial copy would overwrite good entries on
// the handheld.
TEST_F(Qn2, WritesTheDirectoryOnlyAfterACompleteRead) {
  EXPECT_EQ(reader.WriteDirectory(), 1);
  device.NextFault = THandheldFlash::kNoReady;
  device.FaultCount = 1;
  EXPECT_EQ(reader.ReadDirectory(), 1);
  // The failed read has already sent bytes, so the count is taken after it; the refused write must
  // not add to it.
  const std::size_t sent = Written().size();
  EXPECT_EQ(reader.WriteDirectory(), 1);
  EXPECT_EQ(Written().size(), sent);  // nothing reached the handheld
  EXPECT_EQ(device.PagesWritten, 0);
}

// A wrong echo anywhere ends the operation with 1.
class Qn2Echo : public Qn2, public ::testing::WithParamInterface<int> {};

TEST_P(Qn2Echo, ABadEchoFailsTheDirectoryWrite) {
  ASSERT_EQ(reader.ReadDirectory(), 0);
  // Set after the directory has been read, so that the count of good echoes applies to the write
  // alone.
  device.BadEchoAfter = GetParam();
  EXPECT_EQ(reader.WriteDirectory(), 1);
}

TEST_P(Qn2Echo, ABadEchoFailsTheDirectoryRead) {
  // The remainder keeps the bad echo within the first page read: 100 and 1030 give 1, 4100 gives
  // 2, and 0 and 3 give 0, so each of the three echoes is hit.
  device.BadEchoAfter = GetParam() % 3;  // a page read has three echoes
  EXPECT_EQ(reader.ReadDirectory(), 1);
}

// The small values strike at the start of the write and the larger ones further into it. 4100 is
// more than the 4096 data bytes of the four pages, so that case depends on echoes beyond one for
// each data byte.
INSTANTIATE_TEST_SUITE_P(Positions, Qn2Echo, ::testing::Values(0, 1, 2, 3, 4, 100, 1030, 4100));

TEST_F(Qn2, AHandheldThatNeverSaysReadyIsGivenUpInBoundedTime) {
  device.NextFault = THandheldFlash::kNoReady;
  device.FaultCount = -1;
  const auto start = port.NowMs();
  EXPECT_EQ(reader.ReadDirectory(), 1);
  // The limit allows kReadyWaits waits of 100 ms and two more for the rest of the exchange.
  // Without a bound on the waits the read would hang on a silent handheld.
  EXPECT_LE(port.NowMs() - start, (TQn2Flash::kReadyWaits + 2) * 100);
}

// Follows one trace from the handheld's pages to the fields of TSorData. The averaging count is
// scaled by 64, so 2 becomes 128, and the time offset of -400 becomes -2000, five units to the
// nanosecond.
TEST_F(Qn2, ReadsATraceWithItsEventsAndTextFiles) {
  THandheldFlash::Record r;
  r.number = 12;
  r.pulseCode = 201;
  r.averaging = 2;
  r.points = 1000;
  r.events = {{1, 100}, {2, 700}};
  Add(2, r);
  device.TextInfo = "QN-3 DT=-400";
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TSorData trace;
  ASSERT_EQ(reader.ReadTrace(2, &trace), 0);
  EXPECT_EQ(trace.DataPts->TNDP, 1000);
  // The handheld stores level + 5 log10 1024; the reader takes the term off again and
  // stores 65535 - (level + 65) x 1000, which reads back 0.535 dB lower.
  EXPECT_NEAR(trace.DataPts->GetLevel(0), -5.535, 0.0015);
  // The ramp falls 0.001 dB a point, so point 999 has level -5.999. It is stored as 65535 - 59001
  // = 6534 and reads back as -6.534.
  EXPECT_NEAR(trace.DataPts->GetLevel(999), -6.534, 0.0015);
  EXPECT_EQ(trace.FxdParams->PWU[0], 2000);
  EXPECT_EQ(trace.FxdParams->NAV, 128);
  EXPECT_EQ(trace.FxdParams->AO, -2000);  // -400 ns
  EXPECT_EQ(trace.FxdParams->BC, 810);
  EXPECT_EQ(trace.FxdParams->NF, 65486);
  EXPECT_EQ(trace.FxdParams->LT, 500);
  EXPECT_EQ(trace.FxdParams->ET, 5000);
  EXPECT_EQ(trace.FxdParams->RT, 64000);
  EXPECT_EQ(trace.XKMParams->CT, 300);
  EXPECT_EQ(trace.XKMParams->NASF, 4096);
  ASSERT_EQ(trace.XKMParams->TQN, 2);
  EXPECT_EQ(trace.XKMParams->deviceEvents[1].TypeEvent, 2);
  EXPECT_EQ(trace.XKMParams->deviceEvents[1].PosInPoint, 700);
  EXPECT_EQ(trace.SupParams->OTDR.c_str(), std::string("001234"));
  EXPECT_EQ(trace.SupParams->MFID.c_str(), std::string("QN-3"));
  EXPECT_EQ(reader.PointsRead, 1000u);
  // The first sample, -5 dB + 5 log10 1024 = 10.0515 (0x4120D2F1), least significant first.
  EXPECT_EQ(FirstLine(folder.File("flash2.txt")), "241 210 032 065  ");
  // flashz.txt holds the level after the logarithmic term has been taken off, whereas flash2.txt
  // holds the sample's bytes as they were read.
  EXPECT_EQ(FirstLine(folder.File("flashz.txt")), "-5.000000");
}

TEST_F(Qn2, RefusesFreeEntriesAndReadsOddStatuses) {
  THandheldFlash::Record r;
  r.points = 10;
  Add(0, r);
  // The two calls treat such a status differently: GetRecordInfo accepts used entries alone, while
  // ReadTrace turns away a free entry but still reads this one.
  device.Poke(0, 7);  // neither used nor free
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TFlashRecordInfo out;
  EXPECT_EQ(reader.GetRecordInfo(0, &out), 1);
  TSorData trace;
  EXPECT_EQ(reader.ReadTrace(0, &trace), 0);
  // A marker value: if the refused read touched the trace, the 5 would be gone.
  trace.DataPts->TNDP = 5;
  EXPECT_EQ(reader.ReadTrace(1, &trace), 1);  // free
  EXPECT_EQ(trace.DataPts->TNDP, 5);
}

// A trace takes 63 pages of 256 samples, which makes 16128 points, so the 20000 in the entry is
// cut to that.
TEST_F(Qn2, CapsThePointCountAtWhatATraceHolds) {
  THandheldFlash::Record r;
  r.points = 20000;
  Add(0, r);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TSorData trace;
  ASSERT_EQ(reader.ReadTrace(0, &trace), 0);
  EXPECT_EQ(trace.DataPts->TNDP, 16128);
}

// Two kinds of failure are kept apart. A "DT=" whose value is empty or not an integer throws
// TFlashConvertError, while text without "DT=" makes ReadTrace return 1. In the last case "DT=5"
// starts after character 300, beyond the 254 taken, so it counts as absent.
TEST_F(Qn2, TheTimeOffsetMustBeAnInteger) {
  THandheldFlash::Record r;
  r.points = 10;
  Add(0, r);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TSorData trace;
  device.TextInfo = "QN-3 DT=12x";
  EXPECT_THROW(reader.ReadTrace(0, &trace), TFlashConvertError);
  device.TextInfo = "QN-3 LF=0.5";  // no time offset at all
  EXPECT_EQ(reader.ReadTrace(0, &trace), 1);
  device.TextInfo = "DT=";
  EXPECT_THROW(reader.ReadTrace(0, &trace), TFlashConvertError);
  EXPECT_EQ(trace.DataPts->TNDP, 0);
  device.TextInfo = std::string(300, 'x') + " DT=5";  // the reader takes 254 characters
  EXPECT_EQ(reader.ReadTrace(0, &trace), 1);
}

TEST(Qn2Text, ReadsTheTextInformation) {
  TQn2Flash r;
  r.TakeTextInfo("QN-3 DT=-350 LF=0.25 X");
  EXPECT_EQ(r.Data.TimeOffset, -350);
  EXPECT_EQ(r.Data.LevelOffset, 0.25);
  // The second text has no "LF=", and the offset from the first one must not survive into it.
  r.TakeTextInfo("DT=7");
  EXPECT_EQ(r.Data.TimeOffset, 7);
  EXPECT_EQ(r.Data.LevelOffset, 0);
  EXPECT_THROW(r.TakeTextInfo("DT=99999999999"), TFlashConvertError);
  EXPECT_THROW(r.TakeTextInfo("DT=1.5"), TFlashConvertError);
}

// The handheld's term is added to each level and SampleLevel takes it off again. Results from -50
// to 0 are kept; anything outside that range, or not a number, becomes -35. An offset of 0 selects
// the default term.
TEST(Qn2Levels, Table) {
  const double term = 5 * std::log10(1024.0);  // without "LF=": about 15.05 dB
  EXPECT_NEAR(term, 15.05, 0.01);
  struct {
    double level;
    double expected;
  } cases[] = {{-20, -20}, {0, 0}, {-50, -50}, {0.001, -35}, {-50.001, -35}, {-49.999, -49.999}, {1e30, -35}};
  for (const auto& c : cases) EXPECT_NEAR(TQn2Flash::SampleLevel(c.level + term, 0), c.expected, 1e-9) << c.level;
  EXPECT_EQ(TQn2Flash::SampleLevel(std::nan(""), 0), -35);
  EXPECT_EQ(TQn2Flash::SampleLevel(-10, -1), -35);  // a negative offset gives no number
}

// The stored value is 65535 - (level + 65) x 1000, so -20 gives 65535 - 45000 = 20535. Levels
// between -50 and 0 map to 50535 down to 535, which fits 16 bits.
TEST(Qn2Levels, StoresMinus20DbAs20535) {
  TQnData data;
  ASSERT_TRUE(data.AllocateLevels(3));
  data.Levels[0] = -20;
  data.Levels[1] = 0;
  data.Levels[2] = -50;
  data.Points = 3;
  TSorData trace;
  data.FillDataPoints(&trace);
  ASSERT_EQ(trace.DataPts->GroupCount(), 1);
  EXPECT_EQ(trace.DataPts->Group(0)->values, (std::vector<std::uint16_t>{20535, 535, 50535}));
}

TEST(Qn2Levels, DefaultResolution) {
  TQnData data;
  EXPECT_NEAR(data.Resolution, 0.00813, 0.00001);
  // An index of 0 must give a resolution of 0, not the result of a division by zero.
  data.RefractiveIndex = 0;
  data.ComputeResolution();
  EXPECT_EQ(data.Resolution, 0);
}

// An all-ones sample repeats the one before it from the third place of a page on.
TEST(Qn2Samples, AllOnesSamples) {
  std::vector<std::uint8_t> page(1024, 0);
  // Writes the most significant byte first, as the page holds it. SamplesText prints the bytes in
  // the opposite order, so 0x7FFFFFFF comes out as 255 255 255 127.
  auto put = [&](int s, std::uint32_t bits) {
    for (int b = 0; b < 4; ++b) page[4 * s + b] = static_cast<std::uint8_t>(bits >> (24 - 8 * b));
  };
  for (int s = 0; s < 256; ++s) put(s, std::bit_cast<std::uint32_t>(static_cast<float>(-10 + s * 0.01)));
  // Both bit patterns are NaN as floats. Places 0 and 1 keep them, and SampleLevel later turns
  // them into -35. Places 5 and 6 both end up with the sample at place 4, because the repeat
  // carries on through a run.
  put(0, 0x7FFFFFFF);
  put(1, 0xFFFFFFFF);
  put(5, 0x7FFFFFFF);
  put(6, 0xFFFFFFFF);
  std::string text = TQn2Flash::SamplesText(page.data(), 1);
  std::vector<double> samples(256);
  ASSERT_TRUE(TQn2Flash::ParseSamples(text.c_str(), 256, samples.data()));
  EXPECT_TRUE(std::isnan(samples[0]));
  EXPECT_TRUE(std::isnan(samples[1]));
  EXPECT_EQ(TQn2Flash::SampleLevel(samples[0], 0), -35);
  EXPECT_EQ(samples[5], samples[4]);
  EXPECT_EQ(samples[6], samples[4]);
  EXPECT_EQ(samples[7], static_cast<float>(-10 + 7 * 0.01));
  EXPECT_EQ(text.substr(0, 17), "255 255 255 127  ");
}

TEST(Qn2Samples, ShortOrBrokenTextFails) {
  std::vector<double> out(3);
  // Four byte values make one float, least significant first: 0 0 128 63 is 0x3F800000, or 1.0,
  // and 0 0 0 64 is 0x40000000, or 2.0.
  EXPECT_TRUE(TQn2Flash::ParseSamples("0 0 128 63\n0 0 0 64\n", 2, out.data()));
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 2.0);
  EXPECT_FALSE(TQn2Flash::ParseSamples("0 0 128 63\n0 0 0\n", 2, out.data()));
  EXPECT_FALSE(TQn2Flash::ParseSamples("0 0 x 63\n", 1, out.data()));
  EXPECT_FALSE(TQn2Flash::ParseSamples("0 0 999 63\n", 1, out.data()));
  // A number of 100000 digits has to be rejected like 999 is, however long the text.
  EXPECT_FALSE(TQn2Flash::ParseSamples(("0 0 " + std::string(100000, '1') + " 63").c_str(), 1, out.data()));
  EXPECT_FALSE(TQn2Flash::ParseSamples("", 1, out.data()));
}

TEST(Qn2Events, CountByte) {
  struct {
    std::uint8_t countByte;
    // The byte is one more than the number of events: 2 means one event and 17 means sixteen. 0, 1
    // and anything above 17 give an empty list.
    int expected;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {17, 16}, {18, 0}, {255, 0}};
  for (const auto& c : cases) {
    std::uint8_t table[64];
    std::memset(table, 0xAB, sizeof table);
    table[0] = 0;
    table[1] = 12;
    table[2] = c.countByte;
    TFlashEventTable t = TQn2Flash::DecodeEventTable(table);
    EXPECT_EQ(t.Number, 12);
    EXPECT_EQ(t.Count, c.expected) << int(c.countByte);
    if (c.expected == 16) {
      // The last event takes its position from the 0xAB fill, which shows that sixteen events are
      // decoded from within the 64 bytes.
      EXPECT_EQ(t.Events[15].Position, 0xABAB);
    }
  }
}

TEST_F(Qn2, EraseBlanksTheDirectoryEventsAndLastPage) {
  THandheldFlash::Record r;
  Add(0, r);
  device.SetPage(8191, std::vector<std::uint8_t>(1024, 0));
  ASSERT_EQ(reader.Erase(), 0);
  for (std::uint32_t p : {0u, 4u, 11u, 8191u})
    EXPECT_EQ(device.Page(p), std::vector<std::uint8_t>(1024, 0xFF)) << p;
  // Pages 0 to 11 and page 8191 make 13.
  EXPECT_EQ(device.PagesWritten, 13);
}

}  // namespace
