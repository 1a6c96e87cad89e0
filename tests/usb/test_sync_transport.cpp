// The ActiveSync transport against the simulated handheld on its virtual clock: the start
// of the link and the search for the communication library, the connection and its
// refusals, each port operation as a remote call with its failure value, broken replies,
// and the release of every output block the handheld hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/ident/syncscout/THZTQUsbSpi.h"
#include "sim/IdentDevice.h"
#include "sim/SimHandheld.h"

namespace {

std::vector<std::uint8_t> Int32(std::int32_t v) {
  std::vector<std::uint8_t> b;
  AppendInt32(b, v);
  return b;
}

// Builds a read reply: a four-byte result, then dataBytes bytes counting up from first. The two
// numbers are independent, so a reply can claim more than it carries: Reply(120, 50) claims 120
// but is 54 bytes long. Counting from 1 keeps the data apart from the 0xEE filler of the read
// buffers for up to 237 bytes.
std::vector<std::uint8_t> Reply(std::int32_t result, std::size_t dataBytes, std::uint8_t first = 1) {
  std::vector<std::uint8_t> b = Int32(result);
  for (std::size_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<std::uint8_t>(first + i));
  return b;
}

// Ports are locals of the test bodies, so their destructors, which still call the handheld, run
// before these members are destroyed.
struct Sync : ::testing::Test {
  TSimHandheld handheld;
  TIdentDevice instrument;
  void SetUp() override { handheld.Instrument = &instrument; }
  // Gives Open's own answer: 0 when connected, 4 for a failure. The parameters must be set first,
  // as Open sends them.
  int OpenPort(THZTQUsbSpi& port, const char* name = "COM2", int rate = 115200, int timeOut = 800) {
    port.SetParams(name, rate, timeOut);
    return port.Open();
  }
};

TEST_F(Sync, NotConnectedUntilOpened) {
  THZTQUsbSpi port(handheld);
  // An unopened port carries the same value as a failed open, so Error alone does not tell the two
  // apart.
  EXPECT_EQ(port.Error, 4);
  EXPECT_TRUE(port.LibraryPath.empty());
}

TEST_F(Sync, OpenSendsNameRateAndTimeOut) {
  THZTQUsbSpi port(handheld);
  ASSERT_EQ(OpenPort(port, "COM2", 115200, 800), 0);
  EXPECT_EQ(port.Error, 0);
  EXPECT_EQ(port.LibraryPath, std::u16string(TSimHandheld::kStorageLibrary));
  EXPECT_EQ(handheld.Calls, (std::vector<std::string>{"RAPI_LoadCommDll", "RAPI_Connect"}));
  // Thirteen bytes: the name with its closing zero, then the rate 115200 (0x0001C200) and the
  // time-out 800 (0x00000320), both low byte first.
  std::vector<std::uint8_t> expected = {'C', 'O', 'M', '2', 0, 0x00, 0xC2, 0x01, 0x00, 0x20, 0x03, 0x00, 0x00};
  EXPECT_EQ(handheld.Inputs.back(), expected);  // name length + 9 bytes
  EXPECT_EQ(handheld.PortName, "COM2");
  EXPECT_EQ(handheld.StreamsOpen(), 1);
  EXPECT_TRUE(handheld.Linked());
}

// The library is looked for in five folders, in order; the first that exists is used.
TEST_F(Sync, LibraryFoundUnderTheFifthPath) {
  THZTQUsbSpi port(handheld);
  ASSERT_EQ(OpenPort(port), 0);
  ASSERT_EQ(handheld.Probes.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(handheld.Probes[i], THZTQUsbSpi::kLibraryPaths[i]);
  EXPECT_EQ(port.LibraryPath, THZTQUsbSpi::kLibraryPaths[4]);

  TSimHandheld second;
  // With the second and fifth folders both holding the library, the search must stop after two
  // probes.
  second.Files = {THZTQUsbSpi::kLibraryPaths[1], THZTQUsbSpi::kLibraryPaths[4]};
  THZTQUsbSpi other(second);
  ASSERT_EQ(OpenPort(other), 0);
  EXPECT_EQ(second.Probes.size(), 2u);
  EXPECT_EQ(other.LibraryPath, THZTQUsbSpi::kLibraryPaths[1]);
}

// Every way the open can fail ends with 4, the link ended and nothing left held.
TEST_F(Sync, OpenFailureTable) {
  struct Case {
    const char* what;
    void (*setUp)(TSimHandheld&);
    std::int64_t clockMs;  // the virtual time the open took
    int uninits;           // times the link was ended
  };
  // An event due at 1001 ms costs the same 1000 as none at all, since the wait gives up there.
  // Rows failing after the event cost 5, so no later step waits. When the link cannot even be
  // asked for, there is nothing to end and uninits stays 0.
  const Case cases[] = {
      {"no event within 1000 ms", [](TSimHandheld& h) { h.EventComes = false; }, 1000, 1},
      {"event too late", [](TSimHandheld& h) { h.EventDelayMs = 1001; }, 1000, 1},
      {"link cannot be asked for", [](TSimHandheld& h) { h.InitWorks = false; }, 0, 0},
      {"start reported failed", [](TSimHandheld& h) { h.StartSucceeds = false; }, 5, 1},
      {"no library in any folder", [](TSimHandheld& h) { h.Files.clear(); }, 5, 1},
      {"loading the link support fails", [](TSimHandheld& h) { h.Failing.insert(u"RAPI_LoadCommDll"); }, 5, 1},
      {"connect call fails", [](TSimHandheld& h) { h.Failing.insert(u"RAPI_Connect"); }, 5, 1},
      {"connect returns no block", [](TSimHandheld& h) { h.NoBlock.insert(u"RAPI_Connect"); }, 5, 1},
      {"connect refused with 5", [](TSimHandheld& h) { h.ConnectReply = 5; }, 5, 1},
      {"connect refused with 1", [](TSimHandheld& h) { h.ConnectReply = 1; }, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimHandheld h;
    c.setUp(h);
    {
      // The inner block matters: the destructor runs the close step too and could add to Uninits,
      // so the open's own cleanup is checked while the port lives. The block counts are checked
      // after it, to take in the destructor's calls.
      THZTQUsbSpi port(h);
      EXPECT_EQ(OpenPort(port), 4);
      EXPECT_EQ(port.Error, 4);
      EXPECT_EQ(h.NowMs, c.clockMs);
      EXPECT_EQ(h.Uninits, c.uninits);
      EXPECT_FALSE(h.Linked());
      EXPECT_EQ(h.StreamsOpen(), 0);
    }
    EXPECT_EQ(h.BlocksOutstanding(), 0);
    EXPECT_EQ(h.StrangeFrees, 0);
  }
}

TEST_F(Sync, RefusedConnectClosesWithUnload) {
  handheld.ConnectReply = 5;
  THZTQUsbSpi port(handheld);
  EXPECT_EQ(OpenPort(port), 4);
  // The link support was loaded before the refusal, so it must be unloaded although no connection
  // came about.
  EXPECT_EQ(handheld.Calls, (std::vector<std::string>{"RAPI_LoadCommDll", "RAPI_Connect", "RAPI_UnloadCommDll"}));
}

TEST_F(Sync, SetParamsKeepsTheNameWhenGivenNone) {
  THZTQUsbSpi port(handheld);
  port.SetParams("COM3", 9600, 300);
  // An empty name leaves COM3 in place, while the rate and time-out are still replaced, here by
  // 57600 and 500.
  port.SetParams("", 57600, 500);
  EXPECT_STREQ(port.Name, "COM3");
  EXPECT_EQ(port.Rate, 57600u);
  EXPECT_EQ(port.TimeOut, 500u);
  port.SetParams("COM4", 19200, 100);
  EXPECT_STREQ(port.Name, "COM4");
  EXPECT_EQ(port.Rate, 19200u);
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(handheld.PortName, "COM4");
}

TEST_F(Sync, OperationsAreRemoteCalls) {
  THZTQUsbSpi port(handheld);
  ASSERT_EQ(OpenPort(port, "COM2", 38400, 800), 0);
  EXPECT_EQ(port.GetRate(), 38400);
  EXPECT_EQ(port.GetBlockSize(), 512);
  EXPECT_EQ(port.SetLed(1), 1);
  EXPECT_EQ(handheld.Led, 1);
  // Reset passes the handheld's result through, so 0 and 1 are both answers of a call that worked;
  // a failed call gives -1.
  handheld.ResetResult = 0;
  EXPECT_EQ(port.Reset(), 0);
  handheld.ResetResult = 1;
  EXPECT_EQ(port.Reset(), 1);
  const std::uint8_t ping = 0x80;
  EXPECT_EQ(port.Write(&ping, 1), 1);
  EXPECT_EQ(handheld.Received, (std::vector<std::uint8_t>{0x80}));
  std::uint8_t byte = 0;
  EXPECT_EQ(port.ReadByte(&byte), 1);
  EXPECT_EQ(byte, instrument.LinkReply);
  // Nothing more is waiting: the handheld waits the time-out and answers 0.
  std::int64_t before = handheld.NowMs;
  // The 800 ms pass on the virtual clock, so the test itself does not pause.
  EXPECT_EQ(port.Read(&byte, 1), 0);
  EXPECT_EQ(handheld.NowMs - before, 800);
}

// A failed remote call gives each operation its failure value.
TEST_F(Sync, FailedCallValues) {
  // A call can fail outright or succeed without handing over an output block; both must give the
  // same values.
  for (bool noBlock : {false, true}) {
    SCOPED_TRACE(noBlock ? "no output block" : "call fails");
    TSimHandheld h;
    THZTQUsbSpi port(h);
    ASSERT_EQ(OpenPort(port), 0);
    // The functions are made to fail only after the open, so that the port is connected and the
    // operations alone are tested.
    for (const char16_t* f : {u"RAPI_Reset", u"RAPI_LEDManage", u"RAPI_GetSpeed", u"RAPI_Block", u"RAPI_OutArray",
                              u"RAPI_InArray"})
      (noBlock ? h.NoBlock : h.Failing).insert(f);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(port.Reset(), -1);
    EXPECT_EQ(port.SetLed(1), 0);
    EXPECT_EQ(port.GetRate(), 0);
    EXPECT_EQ(port.GetBlockSize(), 0);
    EXPECT_EQ(port.Write(buffer, 8), 0);
    EXPECT_EQ(port.Read(buffer, 8), 0);
    EXPECT_EQ(port.Read(buffer, -8), 0);
  }
}

// The sign of the count chooses the kind of read. A negative count asks for up to that many bytes
// and answers how many came; a positive one asks for exactly that many and answers 1 or 0.
TEST_F(Sync, ReadOfUpTo300AnswersTheReplyResult) {
  THZTQUsbSpi port(handheld);
  ASSERT_EQ(OpenPort(port), 0);
  handheld.Scripted[u"RAPI_InArray"] = Reply(120, 120);
  std::vector<std::uint8_t> buffer(300, 0xEE);
  EXPECT_EQ(port.Read(buffer.data(), -300), 120);
  // The count goes to the handheld with its sign, which is how the far end learns the kind of
  // read.
  EXPECT_EQ(handheld.Inputs.back(), Int32(-300));
  for (int i = 0; i < 120; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(1 + i)) << i;
  // The first byte after the 120 received keeps its filler, so nothing was written beyond the
  // data.
  EXPECT_EQ(buffer[120], 0xEE);
}

// Replies that do not hold what they claim: never more than was copied is reported as
// read, and nothing is copied past the reply or past the count.
TEST_F(Sync, BrokenInArrayReplies) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> reply;
    int count;
    int expected;
    int copied;
  };
  // For a negative count the answer is the smallest of claimed, carried and asked, and not below
  // 0: claiming 120 and carrying 50 of 300 gives 50. For a positive count 1 needs both a good
  // result and every byte, so Reply(1, 15) for 16 gives 0. Bytes that did come are copied even
  // when the answer is 0, hence the separate copied column. A reply shorter than its four-byte
  // result copies nothing.
  const Case cases[] = {
      {"claims 120, carries 50", Reply(120, 50), -300, 50, 50},
      {"carries more than asked", Reply(10, 40), -10, 10, 10},
      {"negative result", Reply(-5, 8), -10, 0, 8},
      {"result only", Reply(0, 0), -10, 0, 0},
      {"result cut short", {1, 0}, -10, 0, 0},
      {"single byte", {7}, 4, 0, 0},
      {"all asked for came", Reply(1, 16), 16, 1, 16},
      {"success but bytes missing", Reply(1, 15), 16, 0, 15},
      {"failure with bytes", Reply(0, 16), 16, 0, 16},
      {"negative result with every byte", Reply(-1, 16), 16, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimHandheld h;
    THZTQUsbSpi port(h);
    ASSERT_EQ(OpenPort(port), 0);
    h.Scripted[u"RAPI_InArray"] = c.reply;
    // Larger than the largest count, 300, so that a copy running past the count would still land
    // inside the buffer and be seen.
    std::vector<std::uint8_t> buffer(320, 0xEE);
    EXPECT_EQ(port.Read(buffer.data(), c.count), c.expected);
    // Counts the copied bytes up to the first filler byte. No row carries more than 50 bytes, so
    // the data cannot contain 0xEE itself.
    int n = 0;
    while (n < 320 && buffer[static_cast<std::size_t>(n)] != 0xEE) ++n;
    EXPECT_EQ(n, c.copied);
  }
}

TEST_F(Sync, ShortIntegerRepliesAreFailedCalls) {
  THZTQUsbSpi port(handheld);
  ASSERT_EQ(OpenPort(port), 0);
  // Three bytes are one short of a 32-bit result. RAPI_InArray is left out because the table of
  // broken replies has its short cases.
  for (const char16_t* f : {u"RAPI_Reset", u"RAPI_LEDManage", u"RAPI_GetSpeed", u"RAPI_Block", u"RAPI_OutArray"})
    handheld.Scripted[f] = {1, 2, 3};
  std::uint8_t b = 0;
  EXPECT_EQ(port.Reset(), -1);
  EXPECT_EQ(port.SetLed(1), 0);
  EXPECT_EQ(port.GetRate(), 0);
  EXPECT_EQ(port.GetBlockSize(), 0);
  EXPECT_EQ(port.Write(&b, 1), 0);
}

// Every block the handheld hands over comes back, from opens, operations and closes.
TEST_F(Sync, EveryOutputBlockIsReleased) {
  {
    THZTQUsbSpi port(handheld);
    ASSERT_EQ(OpenPort(port), 0);
    std::uint8_t buffer[11];
    const std::uint8_t info = 0x50;
    port.Write(&info, 1);
    // The answers of these calls do not matter here; each is made for the output block it brings.
    port.Read(buffer, 11);
    port.Reset();
    port.SetLed(0);
    port.GetRate();
    port.GetBlockSize();
    port.Read(buffer, -11);
    port.Close();
    // Closing puts Error back to the value of a port that was not opened.
    EXPECT_EQ(port.Error, 4);
    EXPECT_EQ(handheld.StreamsOpen(), 0);
    EXPECT_FALSE(handheld.Linked());
  }
  // Two calls for the open and seven operations already make nine. The bound keeps the equality
  // below from passing merely because no blocks were handed out.
  EXPECT_GT(handheld.BlocksHandedOut, 8);
  EXPECT_EQ(handheld.BlocksFreed, handheld.BlocksHandedOut);
  EXPECT_EQ(handheld.BlocksOutstanding(), 0);
  EXPECT_EQ(handheld.StrangeFrees, 0);
}

// The close step does not depend on a successful open: it still sends the unload call and ends the
// link once. The handheld must therefore outlive even a port that was not used.
TEST_F(Sync, DestructorRunsTheCloseStepEvenUnopened) {
  { THZTQUsbSpi port(handheld); }
  EXPECT_EQ(handheld.Uninits, 1);
  EXPECT_EQ(handheld.Calls, (std::vector<std::string>{"RAPI_UnloadCommDll"}));
}

// On Linux there is no ActiveSync: the link never starts.
TEST(SyncUnavailable, OpenAnswers4) {
  TUnavailableRemoteApi none;
  THZTQUsbSpi port(none);
  port.SetParams("COM1", 9600, 800);
  EXPECT_EQ(port.Open(), 4);
  std::uint8_t b = 0;
  // With no link the operations answer just as they do after a failed remote call: 0 for reads and
  // writes, -1 for a reset.
  EXPECT_EQ(port.Read(&b, 1), 0);
  EXPECT_EQ(port.Write(&b, 1), 0);
  EXPECT_EQ(port.Reset(), -1);
}

// A module reaches the backend its program offers; without one, the unavailable one.
TEST(SyncUnavailable, HostBackendIsTheProgramsOrNone) {
  TSimHandheld handheld;
  SetDefaultRemoteApi(&handheld);
  EXPECT_EQ(&HostRemoteApi(), &handheld);
  // The default is a plain pointer to a local object, so it must be cleared before the test ends.
  // HostRemoteApi still returns a usable reference afterwards, to a backend whose Init fails.
  SetDefaultRemoteApi(nullptr);
  EXPECT_NE(&HostRemoteApi(), &handheld);
  EXPECT_FALSE(HostRemoteApi().Init());
}

}  // namespace
