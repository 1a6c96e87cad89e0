// The ZTQ's reading of replies piece by piece, on the protocol class itself: the
// acknowledgement, singles, the INFO text and its parsing, the set-up, chunk reports and
// data blocks, each with replies that are broken, short or wrongly acknowledged.
#include <cmath>

#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/ztq/TZTQ.h"
#include "tests/ztq/ZtqTestSupport.h"

using namespace ztqtest;

namespace {

// Fixture that puts scripted replies on an in-memory line and calls single TZTQ methods on them.
// The device behind the port is a TQuietDevice, and each test supplies its reply bytes through Put
// before the call that reads them.
class ZtqProtocol : public ::testing::Test {
protected:
  void SetUp() override {
    port.SetParams("memory", 115200, 300);
    ASSERT_EQ(port.Open(), 0);
    // The port is handed over directly, with no attach, so no link check or INFO exchange takes
    // place before a test's own call.
    ztq.QnPort = &port;
  }
  // The replies go on the line, each piece gapMs after the one before.
  void Put(const std::vector<Bytes>& pieces, int gapMs = 5) {
    int delay = 0;
    // The delay adds up from piece to piece: with the default gap three pieces are sent at 5, 10
    // and 15 ms, well inside the 300 ms time-out set above.
    for (const Bytes& p : pieces) port.Send(p, delay += gapMs);
  }
  // Declared before the port because the port is built on it, and members are constructed in this
  // order.
  TQuietDevice quiet;
  TMemoryPort port{quiet};
  TZTQ ztq;
};

}  // namespace

// Covers the three outcomes of an acknowledgement: 0x06 is accepted, another byte gives error 22,
// and silence gives error 1. The last row passes false, meaning the reply before it was already
// short, and its byte must stay on the line.
TEST_F(ZtqProtocol, CheckAck) {
  struct Case {
    const char* what;
    bool ok;
    Bytes line;
    int result, error;
    std::size_t left;  // bytes still pending afterwards
  } cases[] = {
      {"acknowledged", true, {0x06}, 1, 0, 0},
      {"another byte", true, {0x15}, 0, 22, 0},
      {"nothing", true, {}, 0, 1, 0},
      {"reply already short: nothing read", false, {0x06}, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One object serves all rows, and CheckAck reads nothing while an error is set, so the error
    // of the row before must be cleared.
    ztq.error = 0;
    Put({c.line});
    EXPECT_EQ(ztq.CheckAck(c.ok), c.result);
    EXPECT_EQ(ztq.ErrorByte(), c.error);
    EXPECT_EQ(port.Pending(), c.left);
    std::uint8_t b;
    // Empties the line, or the byte left by the last row would add to the pending count checked
    // after the loop.
    while (port.ReadByte(&b)) {
    }
  }
  // A device already in error reads nothing.
  ztq.error = 22;
  Put({{0x06}});
  EXPECT_EQ(ztq.CheckAck(true), 0);
  EXPECT_EQ(port.Pending(), 1u);
}

// Singles arrive with the high byte first: 40 49 0F DB is 3.1415927. A single that lacks bytes
// counts as a failure and yields 0.
TEST_F(ZtqProtocol, ReadFloat) {
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    int result;
    float value;
  } cases[] = {
      {"one piece", {Float(1.2345f)}, 1, 1.2345f},
      {"byte by byte", {{0x40}, {0x49}, {0x0F}, {0xDB}}, 1, 3.1415927f},
      {"negative", {Float(-36.5f)}, 1, -36.5f},
      {"three bytes only", {{0x40, 0x49, 0x0F}}, 0, 0.0f},
      {"nothing", {}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.pieces);
    // No row expects 99, so a failed read must really store 0 and not just leave the variable
    // alone.
    float f = 99;
    EXPECT_EQ(ztq.ReadFloat(&f), c.result);
    EXPECT_EQ(f, c.value);
  }
  // The bytes of the QN-4 form give the same number.
  const Bytes b = Float(2.5f);
  // This overload decodes four bytes already in memory and needs no port.
  EXPECT_EQ(TZTQ::ReadFloat(b.data()), 2.5f);
}

// The result is the text's length without its zero byte, so "A=1" gives 3. A busy byte (7) makes
// QueryInfo send INFO again, up to six requests in all. Silence before any text returns 0 with no
// error, whereas text that breaks off sets error 1 and is replaced by "LastError info".
TEST_F(ZtqProtocol, QueryInfo) {
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    int result, error, infoSent;
    std::string text;
  } cases[] = {
      {"text, zero byte", {{'A', '=', '1'}, {0}}, 3, 0, 1, "A=1"},
      {"two busy answers first", {{0x07}, {0x07}, {'B', '=', '2', 0}}, 3, 0, 3, "B=2"},
      {"busy five times, then the text", {{7}, {7}, {7}, {7}, {7}, {'C', 0}}, 1, 0, 6, "C"},
      {"busy six times: given up", {{7}, {7}, {7}, {7}, {7}, {7}, {'C', 0}}, 0, 0, 6, ""},
      {"nothing at all", {}, 0, 0, 1, ""},
      {"busy, then nothing", {{7}}, 0, 0, 2, ""},
      {"text cut off before its zero", {{'D', '=', '4'}}, 0, 1, 1, "LastError info"},
      {"a zero first: empty text", {{0}}, 0, 0, 1, ""},
      {"text stops at 255 bytes", {Bytes(300, 'x')}, 255, 0, 1, std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztq.error = 0;
    // The port's record of written bytes grows over all rows, so each row counts from here.
    const std::size_t before = port.Written().size();
    Put(c.pieces);
    char text[TQN4::kInfoSize];
    // Filled with a nonzero character so that the string comparison below depends on QueryInfo
    // writing the closing zero itself, also when it gives up.
    std::memset(text, '?', sizeof text);
    EXPECT_EQ(ztq.QueryInfo(text), c.result);
    EXPECT_EQ(ztq.ErrorByte(), c.error);
    EXPECT_EQ(std::string(text), c.text);
    // Each request is the four letters INFO, so three requests make 12 bytes.
    EXPECT_EQ(port.Written().size() - before, 4u * c.infoSent);
    std::uint8_t b;
    while (port.ReadByte(&b)) {
    }
  }
}

// AWL keys are in nm and stored in 0.1 nm: 1547 becomes 15470. The nominal value is rounded to the
// nearest 10 nm with ties going up, so 1555 gives 1560.
TEST_F(ZtqProtocol, ParseInfo) {
  struct Case {
    const char* what;
    const char* text;
    int aw0, nw0, aw1, nw1;
    double dt1;  // -1: unchanged
    const char* id;
    const char* mfid;
  } cases[] = {
      {"1547 is nominally 1550", "OMID=SMD/1310/1550\nMFID=Z\nAWL0=1547\n", 15470, 1550, 15500, 1550, -1, "SMD/1310/1550", "Z"},
      {"1304 is nominally 1300", "OMID=SMD/1310/1550\nAWL0=1304\nAWL1=1555\n", 13040, 1300, 15550, 1560, -1, "SMD/1310/1550", ""},
      // The unit ID gives no wavelengths here.
      {"ID with other numbers", "OMID=SMD/850/1300\nAWL0=1312\nAWL1=1549\n", 13120, 1310, 15490, 1550, -1, "SMD/850/1300", ""},
      {"no AWL keys: unchanged", "OMID=SMD/1310/1550\nDT1=2.5\n", 13100, 1310, 15500, 1550, 2.5, "SMD/1310/1550", ""},
      {"AWL without a number", "OMID=X\nAWL0=abc\n", 13100, 1310, 15500, 1550, -1, "X", ""},
      {"four characters: nothing", "A=12", 13100, 1310, 15500, 1550, -1, "SMD/1.31/1.55", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, since keys that are absent leave the old values standing and a
    // shared object would carry them over.
    TZTQ z;
    // The default is taken before parsing, so rows marked -1 compare with what the constructor
    // set.
    const double dt1 = z.OwnUnit->Modules[1].dT_mx10;
    z.ParseInfo(c.text);
    ASSERT_EQ(z.OwnUnit->TL, 2);
    EXPECT_EQ(z.OwnUnit->Modules[0].AW, c.aw0);
    EXPECT_EQ(z.OwnUnit->Modules[0].NW, c.nw0);
    EXPECT_EQ(z.OwnUnit->Modules[1].AW, c.aw1);
    EXPECT_EQ(z.OwnUnit->Modules[1].NW, c.nw1);
    EXPECT_EQ(z.OwnUnit->Modules[1].dT_mx10, c.dt1 < 0 ? dt1 : c.dt1);
    EXPECT_STREQ(z.OwnUnit->ID.c_str(), c.id);
    EXPECT_STREQ(z.MFIDText.c_str(), c.mfid);
  }
  // Limits are not read from this instrument's text; the serial text is kept; TAKT read.
  TZTQ z;
  // Remembered before parsing: the 777 and 55 in the text below must not replace them.
  const std::uint16_t tmax = z.OwnUnit->Modules[0].Tmax, lmax = z.OwnUnit->Modules[0].Lmax;
  z.ParseInfo("OMID=SMD/1310/1550\nTPM0=777\nLMM0=55\nOTDR=Z-1\nTAKT=10\n");
  EXPECT_EQ(z.OwnUnit->Modules[0].Tmax, tmax);
  EXPECT_EQ(z.OwnUnit->Modules[0].Lmax, lmax);
  EXPECT_STREQ(z.OTDRText.c_str(), "Z-1");
  EXPECT_STREQ(z.OwnUnit->OMSN.c_str(), "Z-1");
  EXPECT_EQ(z.Clock, 10);
}

// The reply is a point count with its high byte first (07 D0 is 2000), divider a, divider b and
// the acknowledgement. Fields that arrived are kept when a later one fails, and missing ones read
// as 0.
TEST_F(ZtqProtocol, SetParametersReadsPieceByPiece) {
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    int error, points, a, b;
  } cases[] = {
      {"in pieces", {{0x07}, {0xD0}, {2}, {3}, {0x06}}, 0, 2000, 2, 3},
      {"wrong acknowledgement", {{0x07, 0xD0, 1, 1, 0x15}}, 22, 2000, 1, 1},
      {"no acknowledgement", {{0x07, 0xD0, 1, 1}}, 1, 2000, 1, 1},
      {"stops after a", {{0x07, 0xD0, 4}}, 1, 2000, 4, 0},
      {"one byte only", {{0x07}}, 1, 0, 0, 0},
      {"nothing", {}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztq.error = 0;
    // Cleared so that the row that stops after a, whose expected spacing is 0, cannot see the
    // spacing of an earlier row.
    ztq.PointSpacing = 0;
    Put(c.pieces);
    ztq.SetParameters();
    EXPECT_EQ(ztq.ErrorByte(), c.error);
    EXPECT_EQ(ztq.Points, c.points);
    EXPECT_EQ(ztq.DividerA, c.a);
    EXPECT_EQ(ztq.DividerB, c.b);
    // With a = 2 and b = 3 this is 25 x 3 / 2 = 37.5. Rows with a = 0 skip the check, which would
    // divide by zero.
    if (c.a) { EXPECT_DOUBLE_EQ(ztq.PointSpacing, 2.0 * 12.5 * c.b / c.a); }
    std::uint8_t b;
    while (port.ReadByte(&b)) {
    }
  }
}

// The chunk count is kept even if its acknowledgement is missing or wrong. With no word at all it
// becomes 0, although the row before left 3.
TEST_F(ZtqProtocol, WaitChunk) {
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    int error, chunks;
  } cases[] = {
      {"word, then its acknowledgement", {{0, 3}, {0x06}}, 0, 3},
      {"without acknowledgement", {{0, 3}}, 1, 3},
      {"wrong acknowledgement", {{0, 3}, {0x15}}, 22, 3},
      {"no word", {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztq.error = 0;
    ztq.ExpectedDuration = 0;
    Put(c.pieces);
    const std::int64_t started = port.NowMs();
    ztq.WaitChunk();
    EXPECT_EQ(ztq.ErrorByte(), c.error);
    EXPECT_EQ(ztq.ChunksDone, c.chunks);
    // A chunk of no expected duration waits two time-outs at most, and one for the ack.
    EXPECT_LE(port.NowMs() - started, 3 * 300 + 20);
  }
  // A long chunk is waited for: n = 2 x 1500 / 600 + 1 = 6, so seven reads.
  ztq.error = 0;
  ztq.ExpectedDuration = 1500;
  // Seven reads of 300 ms reach 2100 ms, so a word sent at 1900 ms falls within the last of them.
  port.Send({0, 9}, 1900);
  port.Send({0x06}, 1901);
  ztq.WaitChunk();
  EXPECT_EQ(ztq.ErrorByte(), 0);
  EXPECT_EQ(ztq.ChunksDone, 9);
}

// The block has as many values as were requested, whatever arrives: missing ones stay 0, and a
// value cut in the middle is dropped whole.
TEST_F(ZtqProtocol, DataBlocks) {
  struct Case {
    const char* what;
    int mode, count;
    Bytes reply;
    int error;
    std::vector<std::uint32_t> values;
  } cases[] = {
      {"mode 2: singles, rounded to 0.001", 2, 3, Cat({Float(1.2345f), Float(32.767f), Float(0), {0x06}}), 0, {1235, 32767, 0}},
      {"mode 1: words", 1, 3, {0x12, 0x34, 0xFF, 0xFF, 0, 1, 0x06}, 0, {0x1234, 0xFFFF, 1}},
      // No extra value and no smoothing, whatever the pulse.
      {"mode 0: two halves", 0, 3, Cat({Long(0x00010002), Long(2000), Long(3000), {0x06}}), 0, {0x00010002, 2000, 3000}},
      {"cut in half: the values that came", 1, 4, {0, 1, 0, 2}, 1, {1, 2, 0, 0}},
      {"cut inside a single", 2, 2, Cat({Float(2), {0x40}}), 1, {2000, 0}},
      {"cut inside a mode-0 value", 0, 2, Cat({Long(5), {0, 0}}), 1, {5, 0}},
      {"no acknowledgement", 1, 2, {0, 1, 0, 2}, 1, {1, 2}},
      {"wrong acknowledgement", 1, 2, {0, 1, 0, 2, 0x15}, 22, {1, 2}},
      {"nothing", 2, 2, {}, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztq.error = 0;
    ztq.PulseNs = 5000;
    const std::size_t before = port.Written().size();
    const std::int64_t started = port.NowMs();
    Put({c.reply});
    TDimCode part;
    // The start has two different bytes, so a request with them swapped would fail the comparison
    // below.
    ztq.ReadDataBlock(c.mode, 0x0102, 3, c.count, part);
    EXPECT_EQ(ztq.ErrorByte(), c.error);
    EXPECT_EQ(part.Data, c.values);
    EXPECT_EQ(part.Start, 0x0102);
    EXPECT_EQ(part.Step, 3);
    // The request once (never repeated), paced by three pauses of 1 ms.
    const Bytes sent(port.Written().begin() + static_cast<std::ptrdiff_t>(before), port.Written().end());
    EXPECT_EQ(sent, (Bytes{'D', 'A', 'T', 'A', std::uint8_t(c.mode), 1, 2, 0, 3, 0, std::uint8_t(c.count)}));
    EXPECT_GE(port.NowMs() - started, 3);
    std::uint8_t b;
    while (port.ReadByte(&b)) {
    }
  }
  // A later block while the error is set asks for nothing.
  const std::size_t before = port.Written().size();
  // The error is still 1 from the last row and is deliberately not cleared here.
  TDimCode part;
  ztq.ReadDataBlock(1, 0, 1, 2, part);
  EXPECT_EQ(port.Written().size(), before);
  EXPECT_EQ(part.Data, (std::vector<std::uint32_t>{0, 0}));
}
