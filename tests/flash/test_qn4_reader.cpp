// Device type 300 against the simulated handheld: the directory, the reply blocks and their
// acknowledgement, the events of a trace and deletion.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "tests/flash/FlashFixture.h"

namespace {

// Binds the shared fixture to TQn4Flash and device type 300. Add gives each record a full ramp of
// 16000 levels, and LastReadAddress looks at the bytes sent, so a test can tell which slot a trace
// came from.
class Qn4 : public FlashFixtureT<TQn4Flash> {
protected:
  Qn4() : FlashFixtureT<TQn4Flash>(300) {}
  void Add(int slot, THandheldFlash::Record r) { device.AddRecordValues(slot, r, RampValues(16000, true)); }
  // The address of the last "FLAS" the reader sent.
  std::uint32_t LastReadAddress() const {
    const auto& w = port.Written();
    // The search runs backwards from the last place where a nine-byte command still fits, so the
    // first match is the latest one. With 9 bytes written i starts at 1 and place 0 is tested;
    // with fewer the loop does not run.
    for (std::size_t i = w.size() >= 9 ? w.size() - 9 + 1 : 0; i-- > 0;)
      if (std::memcmp(&w[i], "FLAS", 4) == 0)
        return static_cast<std::uint32_t>(w[i + 4] | (w[i + 5] << 8) | (w[i + 6] << 16));
    // No 24-bit address can equal this value, so a missing command cannot pass for a real one.
    return 0xFFFFFFFF;
  }
};

TEST_F(Qn4, ReadsNoUsedEntryAsAnEmptyDirectory) {
  ASSERT_EQ(reader.ReadDirectory(), 0);
  EXPECT_EQ(reader.MaxRecords(), 0);
  TFlashRecordInfo out;
  EXPECT_EQ(reader.GetRecordInfo(0, &out), 1);
}

// Record indexes count used entries, not slots: the record in slot 5 is index 0. Its data must
// still be read from its own slot, at 0x20000 + 5 x 0x10000 = 0x70000.
TEST_F(Qn4, AUsedEntryAfterFreeOnesIsIndexZeroAndReadFromItsSlot) {
  THandheldFlash::Record r;
  r.number = 7;
  Add(5, r);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  ASSERT_EQ(reader.MaxRecords(), 1);
  TFlashRecordInfo out;
  ASSERT_EQ(reader.GetRecordInfo(0, &out), 0);
  EXPECT_EQ(out.Number, 7);
  TSorData trace;
  ASSERT_EQ(reader.ReadTrace(0, &trace), 0);
  EXPECT_EQ(LastReadAddress(), 0x70000u);
  EXPECT_EQ(trace.DataPts->TNDP, 16000);
  EXPECT_NEAR(trace.DataPts->GetLevel(1000), -6.0, 1e-9);
}

// Several fields are stored as indexes or digits. Letter index 2 is 'C', pulse index 4 is 1000,
// range index 3 is 40, the digits "46800" give 1.468, and year 12 becomes 2012.
TEST_F(Qn4, DecodesTheEntryFields) {
  THandheldFlash::Record r;
  r.letterIndex = 2;
  r.number = 12;
  r.year = 12;
  r.month = 11;
  r.day = 3;
  r.hour = 14;
  r.minute = 5;
  r.pulseIndex = 4;
  r.rangeIndex = 3;
  r.averaging = 9;
  r.indexDigits = "46800";
  r.samplingInterval = 10.0f;
  Add(0, r);
  THandheldFlash::Record w;
  // An entry without a name is listed with letter 'N' and number 0, and the 99 given here does not
  // come through.
  w.named = false;
  w.number = 99;
  Add(1, w);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  ASSERT_EQ(reader.MaxRecords(), 2);
  TFlashRecordInfo a;
  ASSERT_EQ(reader.GetRecordInfo(0, &a), 0);
  EXPECT_EQ(a.Letter, 'C');
  EXPECT_EQ(a.Number, 12);
  EXPECT_EQ(a.Year, 2012);
  EXPECT_EQ(a.Month, 11);
  EXPECT_EQ(a.Day, 3);
  EXPECT_EQ(a.Hour, 14);
  EXPECT_EQ(a.Minute, 5);
  EXPECT_EQ(a.PulseWidth, 1000);
  EXPECT_EQ(a.Range, 40);
  EXPECT_EQ(a.AveragingCount, 9);
  EXPECT_NEAR(a.RefractiveIndex, 1.468, 1e-12);
  EXPECT_DOUBLE_EQ(a.SamplingInterval, 10.0);
  EXPECT_NEAR(a.Resolution, 1.0210, 1e-4);  // 10 ns round trip in glass of 1.468
  EXPECT_EQ(a.Points, 16000);
  TFlashRecordInfo n;
  ASSERT_EQ(reader.GetRecordInfo(1, &n), 0);
  EXPECT_EQ(n.Letter, 'N');
  EXPECT_EQ(n.Number, 0);
}

// Indexes beyond their tables keep what the record described before held.
TEST_F(Qn4, OutOfRangeIndexesKeepThePreviousValues) {
  THandheldFlash::Record first;
  first.letterIndex = 1;
  first.pulseIndex = 7;
  first.rangeIndex = 5;
  Add(0, first);
  THandheldFlash::Record odd;
  odd.letterIndex = 7;
  odd.pulseIndex = 8;
  odd.rangeIndex = 6;
  odd.year = 3;
  // With 0 in place of the blank and the letter the digits are 40600, which gives 1.406.
  odd.indexDigits = "4 6x0";  // a blank and a letter count 0
  Add(1, odd);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TFlashRecordInfo out;
  // Record 0 has to be described first: its 'B', 10000 and 120 are the values that record 1 is
  // expected to keep.
  ASSERT_EQ(reader.GetRecordInfo(0, &out), 0);
  ASSERT_EQ(reader.GetRecordInfo(1, &out), 0);
  EXPECT_EQ(out.Letter, 'B');
  EXPECT_EQ(out.PulseWidth, 10000);
  EXPECT_EQ(out.Range, 120);
  EXPECT_NEAR(out.RefractiveIndex, 1.406, 1e-12);
}

// One reply and its acknowledgement in every way a handheld may deliver them.
struct BlockCase {
  // Becomes the ending of the test's name, so it must be unique and consist of letters and digits.
  const char* name;
  int chunk;
  bool ackAlone;
  THandheldFlash::Fault fault;
  // The result expected from ReadDirectory: 0 when the reply is accepted, 1 when it is not.
  int expected;
};

class Qn4Blocks : public Qn4, public ::testing::WithParamInterface<BlockCase> {};

// One used entry is in place, so an accepted reply lists exactly one record. The fault is armed
// for a single reply, which is enough because ReadDirectory is called once.
TEST_P(Qn4Blocks, ReadsTheDirectoryBlock) {
  const BlockCase& c = GetParam();
  THandheldFlash::Record r;
  Add(3, r);
  device.ChunkSize = c.chunk;
  device.AckAlone = c.ackAlone;
  device.NextFault = c.fault;
  device.FaultCount = 1;
  EXPECT_EQ(reader.ReadDirectory(), c.expected);
  EXPECT_EQ(reader.MaxRecords(), c.expected == 0 ? 1 : 0);  // a failed read leaves the directory
}

// How the reply is cut up, where the acknowledgement arrives and surplus bytes after the block
// must make no difference. A missing or wrong acknowledgement, a short block or silence must fail
// the read.
INSTANTIATE_TEST_SUITE_P(
    Replies, Qn4Blocks,
    ::testing::Values(BlockCase{"AckWithData", 0, false, THandheldFlash::kNoFault, 0},
                      BlockCase{"AckAlone", 0, true, THandheldFlash::kNoFault, 0},
                      BlockCase{"ChunksOf64AckAlone", 64, true, THandheldFlash::kNoFault, 0},
                      BlockCase{"ChunksOf100AckWithData", 100, false, THandheldFlash::kNoFault, 0},
                      BlockCase{"ChunksOf20", 20, false, THandheldFlash::kNoFault, 0},
                      BlockCase{"ExtraBytes", 0, false, THandheldFlash::kExtraBytes, 0},
                      BlockCase{"ExtraBytesInChunks", 508, false, THandheldFlash::kExtraBytes, 0},
                      BlockCase{"MissingAck", 0, false, THandheldFlash::kNoAck, 1},
                      BlockCase{"WrongAck", 0, false, THandheldFlash::kWrongAck, 1},
                      BlockCase{"WrongAckAlone", 0, true, THandheldFlash::kWrongAck, 1},
                      BlockCase{"ShortBlock", 0, false, THandheldFlash::kShortBlock, 1},
                      BlockCase{"Silent", 0, false, THandheldFlash::kSilent, 1}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// ReadBlock never writes beyond length + 64, whatever comes: the guard bytes stay.
TEST_F(Qn4, ReadBlockStaysInsideItsBuffer) {
  device.NextFault = THandheldFlash::kExtraBytes;
  device.FaultCount = 1;
  const int length = 2540;
  // ReadBlock may run past the requested length by up to kReadPiece bytes, so a caller has to
  // provide that much extra room. The 16 bytes after it are the guard.
  std::vector<std::uint8_t> buffer(length + TQn4Flash::kReadPiece + 16, 0xCC);
  // The request must go out first; ReadBlock collects the reply to it.
  ASSERT_TRUE(reader.SendRead(0x010000, length));
  EXPECT_EQ(reader.ReadBlock(buffer.data(), length), 0);
  for (std::size_t i = length + TQn4Flash::kReadPiece; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCC) << i;
}

TEST_F(Qn4, AFailedTraceReadLeavesTheTraceUntouched) {
  THandheldFlash::Record r;
  Add(0, r);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TSorData trace;
  trace.DataPts->TNDP = 3;
  // Armed after the directory has been read, so that the short block strikes the trace read.
  device.NextFault = THandheldFlash::kShortBlock;
  device.FaultCount = 1;
  EXPECT_EQ(reader.ReadTrace(0, &trace), 1);
  EXPECT_EQ(trace.DataPts->TNDP, 3);
  EXPECT_EQ(reader.ReadTrace(1, &trace), 1);   // no such record
  EXPECT_EQ(reader.ReadTrace(-1, &trace), 1);
}

// Event counts: 1..93 are taken, 0 and 94 on leave the trace's list alone.
struct EventCase {
  int count;
  int expected;  // TQN after the read; -1: the list as it was
};

// Runs the same trace read for counts on both sides of the limits. A table of 93 events takes 1 +
// 93 x 11 = 1024 bytes, counting the count byte.
class Qn4Events : public Qn4, public ::testing::WithParamInterface<EventCase> {};

TEST_P(Qn4Events, TakesOnlyCountsTheTableHolds) {
  THandheldFlash::Record r;
  Add(0, r);
  const std::uint32_t block = 0x20000;
  // Slot 0 has its trace at 0x20000. The 16000 levels take two bytes each, so the count byte
  // follows at 32000 and the 11-byte event entries begin at 32001.
  device.Poke(block + 32000, static_cast<std::uint8_t>(GetParam().count));
  // For a count of 94 all 94 entries are filled, so a refusal comes from the count and not from
  // blank entries. The limit of 100 keeps the position k + 10 within one byte.
  for (int k = 0; k < GetParam().count && k < 100; ++k) {
    device.Poke(block + 32001 + 11 * k, static_cast<std::uint8_t>(k + 10));
    device.Poke(block + 32002 + 11 * k, 0);
    device.Poke(block + 32003 + 11 * k, static_cast<std::uint8_t>(k % 4));
  }
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TSorData trace;
  // An event with a recognisable position is put in beforehand, so that a list left alone can be
  // told from one that was emptied or replaced.
  trace.XKMParams->SetQNCount(1);
  trace.XKMParams->deviceEvents[0].PosInPoint = 4321;
  ASSERT_EQ(reader.ReadTrace(0, &trace), 0);
  if (GetParam().expected < 0) {
    EXPECT_EQ(trace.XKMParams->TQN, 1);
    EXPECT_EQ(trace.XKMParams->deviceEvents[0].PosInPoint, 4321);
  } else {
    ASSERT_EQ(trace.XKMParams->TQN, GetParam().expected);
    EXPECT_EQ(trace.XKMParams->QNFL, 2);
    // Checks the last event, where a wrong entry size would show most: for a count of 93 it is
    // event 92, at position 102 with type 0.
    const int last = GetParam().expected - 1;
    EXPECT_EQ(trace.XKMParams->deviceEvents[last].PosInPoint, last + 10);
    EXPECT_EQ(trace.XKMParams->deviceEvents[last].TypeEvent, last % 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, Qn4Events,
                         ::testing::Values(EventCase{0, -1}, EventCase{1, 1}, EventCase{93, 93}, EventCase{94, -1},
                                           EventCase{255, -1}));

TEST_F(Qn4, DeleteSendsTheListedIndexAndNeedsAnAnswer) {
  THandheldFlash::Record r;
  Add(2, r);
  Add(4, r);
  Add(9, r);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  // Index 1 is the second used entry, slot 4. The command is "DELR" followed by the index in one
  // byte, and the slot is already gone from the handheld without a call to WriteDirectory.
  ASSERT_EQ(reader.DeleteRecord(1), 0);
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{2, 9}));
  // The reference follows the port's growing record of sent bytes; the checks after the later
  // calls depend on that.
  const auto& w = port.Written();
  ASSERT_GE(w.size(), 5u);
  EXPECT_EQ(std::string(w.end() - 5, w.end() - 1), "DELR");
  EXPECT_EQ(w.back(), 1);
  device.NextFault = THandheldFlash::kSilent;
  device.FaultCount = 1;
  EXPECT_EQ(reader.DeleteRecord(0), 1);  // no answer: the record may still be there
  EXPECT_EQ(reader.DeleteRecord(2), 1);  // beyond the list: nothing is sent
  // The last bytes are still those of the unanswered request for index 0, which shows that index 2
  // was turned away before anything was sent.
  EXPECT_EQ(std::string(w.end() - 5, w.end() - 1), "DELR");
  EXPECT_EQ(w.back(), 0);
  EXPECT_EQ(reader.WriteDirectory(), 0);
}

// After a deletion every index names what the handheld now numbers so: the record that was
// third is second, on the reader's side as on the handheld's.
TEST_F(Qn4, IndexesFollowTheHandheldAfterADeletion) {
  // Each record's number equals its slot, so the number tells which slot an index leads to.
  THandheldFlash::Record r;
  for (int slot : {2, 4, 9}) {
    r.number = slot;
    Add(slot, r);
  }
  ASSERT_EQ(reader.ReadDirectory(), 0);
  ASSERT_EQ(reader.DeleteRecord(0), 0);
  EXPECT_EQ(reader.MaxRecords(), 2);
  TFlashRecordInfo out;
  ASSERT_EQ(reader.GetRecordInfo(1, &out), 0);
  EXPECT_EQ(out.Number, 9);
  TSorData trace;
  ASSERT_EQ(reader.ReadTrace(1, &trace), 0);
  // With slot 2 gone, index 1 is slot 9, at 0xB0000. A reader that kept its old list would go to
  // slot 4, at 0x60000, and the next deletion would remove a different record from the one shown.
  EXPECT_EQ(LastReadAddress(), 0x20000u + 9 * 0x10000u);
  ASSERT_EQ(reader.DeleteRecord(1), 0);  // the handheld's second used entry is slot 9
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{4}));
}

}  // namespace

namespace {

// A sampling interval that is no finite number is held to a range before any integer field
// is computed from it.
class Qn4Floats : public Qn4, public ::testing::WithParamInterface<std::array<std::uint8_t, 4>> {};

TEST_P(Qn4Floats, NonFiniteIntervalsGiveFiniteFields) {
  THandheldFlash::Record r;
  Add(0, r);
  // The interval takes bytes 6 to 9 of the first directory entry. It is overwritten after Add,
  // which fills the entry with an ordinary value.
  for (int i = 0; i < 4; ++i) device.Poke(0x010000 + 6 + i, GetParam()[i]);
  ASSERT_EQ(reader.ReadDirectory(), 0);
  TFlashRecordInfo out;
  ASSERT_EQ(reader.GetRecordInfo(0, &out), 0);
  EXPECT_TRUE(std::isfinite(out.SamplingInterval));
  EXPECT_TRUE(std::isfinite(out.Resolution));
  TSorData trace;
  ASSERT_EQ(reader.ReadTrace(0, &trace), 0);
  TSorFile image(nullptr, "m");
  // Writing the trace to memory exercises the integer fields derived from the interval, beyond the
  // two floating-point values checked above.
  trace.Write(image);
  EXPECT_EQ(image.error, 0);
}

// The last pattern is finite, about 3.4e38, so a test for infinity and NaN would let it through;
// holding the interval to a range covers it as well.
INSTANTIATE_TEST_SUITE_P(Bytes, Qn4Floats,
                         ::testing::Values(std::array<std::uint8_t, 4>{0x80, 0x00, 0x00, 0x00},   // +inf
                                           std::array<std::uint8_t, 4>{0x80, 0x80, 0x00, 0x00},   // -inf
                                           std::array<std::uint8_t, 4>{0x80, 0x40, 0x00, 0x01},   // NaN
                                           std::array<std::uint8_t, 4>{0x7F, 0x7F, 0xFF, 0xFF}));  // huge

}  // namespace
