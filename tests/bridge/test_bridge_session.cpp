// One bridge connection served in-process: a loopback client on one side, the
// simulated instrument behind a pseudo-terminal on the other.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "BridgeTestSupport.h"
#include "sim/PtyInstrument.h"
#include "tools/bridge/BridgeMain.h"
#include "tools/bridge/BridgeNet.h"
#include "tools/bridge/BridgeSerial.h"
#include "tools/bridge/BridgeSession.h"

namespace {

constexpr int kWaitMs = 3000;
const Bytes kAck = {kBridgeAck};

class BridgeSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Open());
    out = std::tmpfile();
    ASSERT_NE(out, nullptr);
  }

  void TearDown() override {
    Finish();
    if (out) std::fclose(out);
  }

  // Opens the port as the bridge does and serves one client connection in a thread.
  void Start(std::int32_t rate = kBridgeRate) {
    ASSERT_EQ(OpenBridgePort(port, sim.SlavePath(), rate), 0);
    rateAnswer = rate == kBridgeRate ? Bytes{0x00, 0x01, 0xC2, 0x00} : Bytes{0x00, 0x0E, 0x10, 0x00};
    pair = MakeLoopbackPair();
    ASSERT_GE(pair.client, 0);
    ASSERT_GE(pair.server, 0);
    server = std::async(std::launch::async, [this, rate] { ServeConnection(pair.server, port, rate, out); });
  }

  void Greet() {
    ASSERT_TRUE(SendBytes(pair.client, Greeting()));
    ASSERT_EQ(ReceiveBytes(pair.client, 1, kWaitMs), kAck);
  }

  // Sends a packet and takes its answer of answerSize bytes. A marker command follows
  // (0x19, whose 4-byte answer no other command gives): the bridge serves packets in
  // turn, so anything beyond the answer would come before the marker's and show.
  // The marker goes only once the bridge has taken the packet, or the two would
  // arrive as one.
  Bytes Exchange(const Bytes& packet, std::size_t answerSize) {
    EXPECT_TRUE(SendBytes(pair.client, packet));
    Bytes answer = ReceiveBytes(pair.client, answerSize, kWaitMs);
    EXPECT_TRUE(WaitDrained(pair.server, kWaitMs));
    EXPECT_TRUE(SendBytes(pair.client, Packet({}, kCmdRate)));
    EXPECT_EQ(ReceiveBytes(pair.client, 4, kWaitMs), rateAnswer) << "more than the answer came back";
    return answer;
  }

  // True when the bridge ended the connection by itself within the wait.
  bool ServerEnds(int timeoutMs = kWaitMs) {
    return server.valid() && server.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
  }

  // Ends the connection from the client side and waits for the bridge to let go.
  void Finish() {
    if (pair.client >= 0) {
      ::close(pair.client);
      pair.client = -1;
    }
    if (server.valid()) {
      if (server.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A bridge that does not let go of a gone client would hang the suite.
        std::fprintf(stderr, "the bridge did not end a connection whose client had gone\n");
        std::_Exit(1);
      }
      server.get();
    }
    if (pair.server >= 0) ::close(pair.server);
    pair.server = -1;
  }

  std::string Console() {
    Finish();
    std::string text;
    std::rewind(out);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    return text;
  }

  // Everything the instrument has received so far, which is then forgotten. A marker
  // byte written now must arrive next: whatever came before it is all there was.
  // (No test sends data ending in the marker value.)
  Bytes TakeInstrumentBytes() {
    const std::size_t before = sim.Received().size();
    PortWriteByte(port, 0xA5);
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    do {
      sim.WaitReceived(before + 1, 10);
      got = sim.Received();
    } while ((got.size() <= before || got.back() != 0xA5) && std::chrono::steady_clock::now() < deadline);
    sim.ClearReceived();
    EXPECT_TRUE(!got.empty() && got.back() == 0xA5) << "the marker did not arrive";
    if (!got.empty()) got.pop_back();
    return got;
  }

  PtyInstrument sim;
  SerialPort port;
  LoopbackPair pair;
  std::future<void> server;
  std::FILE* out = nullptr;
  Bytes rateAnswer;
};

// The non-zero byte counts of the read passes, in order, from the console text.
std::vector<int> ReadPasses(const std::string& console) {
  std::vector<int> passes;
  static const std::regex pass("i-([0-9]+) ");
  for (std::sregex_iterator it(console.begin(), console.end(), pass), end; it != end; ++it)
    if (int n = std::atoi((*it)[1].str().c_str())) passes.push_back(n);
  return passes;
}

}  // namespace

TEST(BridgeTrailer, Recognition) {
  struct Case {
    Bytes packet;
    bool trailer;
  } cases[] = {
      {{0xFF, 0xFA, 0x13, 0x00, 0x05, 0x01, 0xF0}, true},
      {{0x41, 0x42, 0xFF, 0xFA, 0x13, 0x00, 0x05, 0x01, 0xF0}, true},
      {{0xFF, 0xFA, 0x99, 0xFF, 0xFA, 0xF0, 0xF0}, true},        // any command, count and flag
      {{0xFF, 0xFA, 0x16, 0x00, 0x00, 0x00, 0xF1}, false},       // last byte not F0
      {{0xFF, 0xFB, 0x16, 0x00, 0x00, 0x00, 0xF0}, false},       // FA missing
      {{0xFE, 0xFA, 0x16, 0x00, 0x00, 0x00, 0xF0}, false},       // FF missing
      {{0xFA, 0x16, 0x00, 0x00, 0x00, 0xF0}, false},             // too short
      {{0xFF, 0xFA, 0x16, 0x00, 0x00, 0x00, 0xF0, 0x00}, false}, // trailer not at the end
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasTrailer(c.packet.data(), c.packet.size()), c.trailer);
}

TEST(BridgeArguments, RateAndUsage) {
  struct Case {
    std::vector<const char*> argv;
    bool ok;
    std::int32_t rate;
  } cases[] = {
      {{"mirrord"}, false, 0},
      {{"mirrord", "5000"}, false, 0},
      {{"mirrord", "5000", "ttyUSB0"}, true, 115200},
      {{"mirrord", "5000", "ttyUSB0", "1"}, true, 921600},
      {{"mirrord", "5000", "ttyUSB0", "0"}, true, 921600},  // any third argument
      {{"mirrord", "5000", "ttyUSB0", "1", "1"}, true, 115200},
  };
  for (const Case& c : cases) {
    BridgeArgs args;
    std::vector<char*> argv;
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    EXPECT_EQ(ParseBridgeArgs(static_cast<int>(argv.size()), argv.data(), args), c.ok) << argv.size();
    if (!c.ok) continue;
    EXPECT_EQ(args.tcpPort, 5000);
    EXPECT_EQ(args.comName, "ttyUSB0");
    EXPECT_EQ(args.rate, c.rate) << argv.size();
  }
}

TEST_F(BridgeSessionTest, GreetingIsAcknowledged) {
  Start();
  Greet();
  EXPECT_TRUE(TakeInstrumentBytes().empty());
  EXPECT_EQ(Console(), "");
}

TEST_F(BridgeSessionTest, ConnectionNotOpeningWithTheGreetingIsClosedUnheard) {
  const Bytes greeting = Greeting();
  const Bytes firstFive(greeting.begin(), greeting.begin() + 5);
  Bytes longer = greeting;
  longer.push_back(0x00);
  Bytes wrongLast = greeting;
  wrongLast.back() ^= 0xFF;
  const Bytes cases[] = {firstFive, longer, wrongLast, {'h', 'e', 'l', 'l', 'o'}, Packet({'A'}, 0x16)};
  for (const Bytes& first : cases) {
    SCOPED_TRACE(first.size());
    Start();
    ASSERT_TRUE(SendBytes(pair.client, first));
    ASSERT_TRUE(ServerEnds());
    CloseSend(pair.server);  // as the program does after every connection
    EXPECT_TRUE(PeerClosesSilently(pair.client, kWaitMs));  // end of stream, and no 09 before it
    Finish();
    EXPECT_TRUE(TakeInstrumentBytes().empty());
    port.Close();
  }
  EXPECT_EQ(Console(), "");
}

TEST_F(BridgeSessionTest, PlainDataReachesTheInstrumentUnchanged) {
  Start();
  Greet();
  const Bytes all = AllByteValues();
  ASSERT_TRUE(SendBytes(pair.client, all));
  ASSERT_TRUE(sim.WaitReceived(all.size(), kWaitMs));
  // A 7-byte packet that does not end in F0 is data too.
  const Bytes almost = {0xFF, 0xFA, 0x16, 0x00, 0x00, 0x00, 0xF1};
  EXPECT_EQ(Exchange(almost, 0), Bytes());
  Bytes expected = all;
  expected.insert(expected.end(), almost.begin(), almost.end());
  EXPECT_EQ(TakeInstrumentBytes(), expected);
  EXPECT_EQ(Console(), "o-256 b-0x0 o-7 b-0xFF ");
}

TEST_F(BridgeSessionTest, DataBeforeATrailerIsWrittenFirst) {
  sim.Answer('B', {{0, {0x31, 0x32, 0x33}}});
  Start();
  Greet();
  // 41 42 go to the instrument, then up to 5 bytes are read: the 3 it answers, no 09.
  EXPECT_EQ(Exchange(Packet({0x41, 0x42}, kCmdRead, 5, 1), 3), Bytes({0x31, 0x32, 0x33}));
  EXPECT_EQ(TakeInstrumentBytes(), Bytes({0x41, 0x42}));
  EXPECT_EQ(Console(), "o-2 b-0x41 i-3 ");
}

TEST_F(BridgeSessionTest, CommandTable) {
  const Bytes ack = kAck;
  struct Case {
    std::uint8_t command;
    Bytes answer;
  } cases[] = {
      {kCmdRtsOn, ack},  {kCmdRtsOff, ack},  {kCmdDtrOn, ack},  {kCmdDtrOff, ack},
      {0x16, ack},       {0x17, ack},        {0x18, ack},       {0x00, ack},
      {0x7E, ack},       {0xFF, ack},        {kCmdSilent, {}},  {kCmdZeros, Bytes(255, 0x00)},
      {kCmdRate, {0x00, 0x01, 0xC2, 0x00}},  // 115200, most significant byte first
  };
  Start();
  Greet();
  for (const Case& c : cases) {
    // Count and flag do not matter to these commands.
    EXPECT_EQ(Exchange(Packet({}, c.command, 0x1234, 1), c.answer.size()), c.answer) << int(c.command);
  }
  EXPECT_TRUE(TakeInstrumentBytes().empty());  // trailers are not forwarded
  EXPECT_EQ(Console(), "");
}

TEST_F(BridgeSessionTest, RateAtTheFastSetting) {
  Start(kBridgeFastRate);
  Greet();
  EXPECT_EQ(Exchange(Packet({}, kCmdRate), 4), Bytes({0x00, 0x0E, 0x10, 0x00}));
}

TEST_F(BridgeSessionTest, InstrumentBytesOfEveryValueReachTheClient) {
  Start();
  Greet();
  const Bytes all = AllByteValues();
  sim.Send(all);
  // Without a flag the passes go on until all 256 are in, however the device splits them.
  ASSERT_TRUE(SendBytes(pair.client, Packet({}, kCmdRead, 256, 0)));
  EXPECT_EQ(ReceiveBytes(pair.client, 256, kWaitMs), all);
}

TEST_F(BridgeSessionTest, ReadWithoutFlagCollectsEveryBurst) {
  // The instrument answers 3 bytes, pauses longer than a byte's time-out, then sends 2.
  sim.Answer('R', {{0, {1, 2, 3}}, {500, {4, 5}}});
  Start();
  Greet();
  EXPECT_EQ(Exchange(Packet({'R'}, kCmdRead, 5, 0), 5), Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(ReadPasses(Console()), std::vector<int>({3, 2}));
}

TEST_F(BridgeSessionTest, ReadWithFlagEndsAfterTheFirstPass) {
  sim.Answer('R', {{0, {1, 2, 3}}, {500, {4, 5}}});
  Start();
  Greet();
  EXPECT_EQ(Exchange(Packet({'R'}, kCmdRead, 5, 1), 3), Bytes({1, 2, 3}));
  EXPECT_EQ(ReadPasses(Console()), std::vector<int>({3}));
}

TEST_F(BridgeSessionTest, ReadWithFlagAndNoAnswerSendsAck) {
  Start();
  Greet();
  EXPECT_EQ(Exchange(Packet({}, kCmdRead, 4, 1), 1), kAck);
  EXPECT_EQ(Console(), "i-0 ");
}

TEST_F(BridgeSessionTest, ReadOfNothingAnswersNothing) {
  Start();
  Greet();
  // Bytes wait at the port, but a count of 0 takes none of them.
  sim.Send({1, 2});
  pollfd waiting{port.Fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, kWaitMs), 1);
  EXPECT_EQ(Exchange(Packet({}, kCmdRead, 0, 0), 0), Bytes());
  EXPECT_EQ(Exchange(Packet({}, kCmdRead, 0, 1), 0), Bytes());
  EXPECT_EQ(Console(), "");
}

// A client that resets the connection has gone: a read on a silent instrument ends at once.
TEST_F(BridgeSessionTest, ClientResetEndsASilentRead) {
  Start();
  Greet();
  // The instrument never answers: the passes bring nothing, until the client leaves.
  ASSERT_TRUE(SendBytes(pair.client, Packet({}, kCmdRead, 100, 0)));
  EXPECT_FALSE(ServerEnds(700));
  const linger reset{1, 0};
  ASSERT_EQ(::setsockopt(pair.client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  ::close(pair.client);
  pair.client = -1;
  EXPECT_TRUE(ServerEnds(1000));
}

// A client that shut its connection down may or may not still be there; nothing is sent
// to find out, so a silent instrument ends the read once it has been silent for a while.
TEST_F(BridgeSessionTest, ClientShutDownEndsASilentReadAfterAWhile) {
  Start();
  Greet();
  ASSERT_TRUE(SendBytes(pair.client, Packet({}, kCmdRead, 100, 0)));
  ::shutdown(pair.client, SHUT_RDWR);
  const int silenceMs = static_cast<int>(kDoneClientSilence.count());
  EXPECT_FALSE(ServerEnds(silenceMs - 1000));
  EXPECT_TRUE(ServerEnds(kWaitMs));
}

// A client that sends its last command and shuts down its sending side still gets the
// whole reply, however many passes the instrument takes.
TEST_F(BridgeSessionTest, HalfClosedClientGetsTheWholeReply) {
  const Bytes burst = {1, 2, 3, 4, 5, 6, 7, 8};
  sim.Answer('H', {{0, burst}, {500, burst}, {500, burst}});
  Start();
  Greet();
  ASSERT_TRUE(SendBytes(pair.client, Packet({'H'}, kCmdRead, 24, 0)));
  ASSERT_EQ(::shutdown(pair.client, SHUT_WR), 0);
  Bytes whole = burst;
  whole.insert(whole.end(), burst.begin(), burst.end());
  whole.insert(whole.end(), burst.begin(), burst.end());
  EXPECT_EQ(ReceiveBytes(pair.client, 24, 2 * kWaitMs), whole);
  EXPECT_TRUE(ServerEnds());  // then the connection ends: no packet can follow
  EXPECT_EQ(ReadPasses(Console()), std::vector<int>({8, 8, 8}));
}

// The client leaves after the first part of a long reply: the bridge sends the next part
// to the closed connection, learns from the reset that comes back, and stops.
TEST_F(BridgeSessionTest, ClientDropsInTheMiddleOfAReply) {
  Bytes burst(10, 0x5A);
  sim.Answer('S', {{0, burst}, {400, burst}, {400, burst}, {400, burst}, {400, burst}});
  Start();
  Greet();
  ASSERT_TRUE(SendBytes(pair.client, Packet({'S'}, kCmdRead, 1000, 0)));
  EXPECT_EQ(ReceiveBytes(pair.client, 10, kWaitMs), burst);
  ::close(pair.client);
  pair.client = -1;
  EXPECT_TRUE(ServerEnds());
  const std::vector<int> passes = ReadPasses(Console());
  EXPECT_GE(passes.size(), 2u);  // a part went to the closed connection
  EXPECT_LT(passes.size(), 5u);  // it stopped before the instrument had finished
}

TEST_F(BridgeSessionTest, PortHangUpEndsARead) {
  Start();
  Greet();
  ASSERT_TRUE(SendBytes(pair.client, Packet({}, kCmdRead, 100, 0)));
  EXPECT_FALSE(ServerEnds(300));
  sim.Close();  // the device goes away
  EXPECT_TRUE(ServerEnds());
}
