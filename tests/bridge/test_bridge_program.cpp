// The mirrord program itself: command line, console, exit codes, and clients one
// after another over loopback, with the simulated instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BridgeTestSupport.h"
#include "sim/PtyInstrument.h"
#include "tools/bridge/BridgeSession.h"

namespace {

constexpr int kWaitMs = 5000;
const std::string kStartLines = "o - receive from computer \ni - receive from OTDR \n";
const std::string kWaiting = "Device Server Waiting For Connection.\n";
const std::string kWaiting000 = "Device Server Waiting For Connection 000.\n";
const std::string kEstablished = "Connection Established.\n";
const std::string kClosed = "\nConnection Closed.\n\n";

// A client that has been greeted by the bridge, or -1.
int GreetedClient(int port) {
  int client = ConnectLoopback(port, kWaitMs);
  if (client < 0) return -1;
  if (!SendBytes(client, Greeting()) || ReceiveBytes(client, 1, kWaitMs) != Bytes({kBridgeAck})) {
    ::close(client);
    return -1;
  }
  return client;
}

class BridgeProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Open());
    tcpPort = PickFreePort();
    ASSERT_GT(tcpPort, 0);
  }
  // Starts mirrord on the simulated instrument's port and waits until it listens.
  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {std::to_string(tcpPort), sim.SlavePath()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(bridge.Start(args));
    ASSERT_TRUE(bridge.WaitOutput("Device Server Waiting For Connection", 1, kWaitMs)) << bridge.Output();
  }
  PtyInstrument sim;
  BridgeProcess bridge;
  int tcpPort = 0;
};

}  // namespace

TEST(BridgeProgram, TooFewArgumentsShowUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"5000"}}) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.Start(args));
    EXPECT_EQ(bridge.WaitExit(kWaitMs), 1);
    EXPECT_EQ(bridge.Errors(), "usage: " + bridge.Program() + " <appnum> <NUM_COM> [1]\n");
    EXPECT_EQ(bridge.Output(), "");
  }
}

TEST(BridgeProgram, PortThatDoesNotOpenIsComError) {
  char file[] = "/tmp/qv-not-a-tty-XXXXXX";
  int fd = ::mkstemp(file);
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct Case {
    std::string name;
    int exitCode;
  } cases[] = {
      {"qv-no-such-serial-device", 1},
      {"COM3", 1},                  // a Windows name: no such device here
      {std::string(300, 'C'), 1},   // far longer than any fixed path buffer
      {file, 2},                    // opens, but is no terminal
  };
  for (const Case& c : cases) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.Start({"5000", c.name}));
    EXPECT_EQ(bridge.WaitExit(kWaitMs), c.exitCode) << c.name;
    EXPECT_EQ(bridge.Output(), kStartLines + "COM Error\n") << c.name;
  }
  ::unlink(file);
}

TEST_F(BridgeProgramTest, TcpPortZeroEndsTheProgram) {
  sim.Answer(0x80, {{0, {0x01}}});
  for (const char* appnum : {"0", "65536"}) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.Start({appnum, sim.SlavePath()}));
    EXPECT_EQ(bridge.WaitExit(kWaitMs), 1) << appnum;
    EXPECT_EQ(bridge.Output(), kStartLines + kWaiting) << appnum;
  }
}

TEST_F(BridgeProgramTest, ConsoleOfOneConnection) {
  // The instrument does not answer the probe: the waiting line says 000.
  Start();
  int client = GreetedClient(tcpPort);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(SendBytes(client, {'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(sim.WaitReceived(6, kWaitMs));
  EXPECT_EQ(sim.Received(), Bytes({0x80, 'h', 'e', 'l', 'l', 'o'}));  // the probe, then the data
  ::close(client);
  ASSERT_TRUE(bridge.WaitOutput("Device Server Waiting", 2, kWaitMs));
  EXPECT_EQ(bridge.Output(), kStartLines + kWaiting000 + kEstablished + "o-5 b-0x68 " + kClosed + kWaiting000);
  EXPECT_TRUE(bridge.Running());
}

TEST_F(BridgeProgramTest, RateFromTheArgumentCount) {
  struct Case {
    std::vector<std::string> extra;
    Bytes rate;
  } cases[] = {
      {{}, {0x00, 0x01, 0xC2, 0x00}},
      {{"1"}, {0x00, 0x0E, 0x10, 0x00}},
      {{"1", "1"}, {0x00, 0x01, 0xC2, 0x00}},
  };
  for (const Case& c : cases) {
    // A device of its own for each run: a port the bridge held in exclusive use stays so on
    // a pseudo-terminal while the device side lives, and only root passes through that.
    PtyInstrument device;
    ASSERT_TRUE(device.Open());
    device.Answer(0x80, {{0, {0x01}}});
    BridgeProcess run;
    std::vector<std::string> args = {std::to_string(tcpPort), device.SlavePath()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_TRUE(run.Start(args));
    int client = GreetedClient(tcpPort);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(SendBytes(client, Packet({}, kCmdRate)));
    EXPECT_EQ(ReceiveBytes(client, 4, kWaitMs), c.rate) << c.extra.size();
    ::close(client);
    // The next run binds the same port: this one must be gone first.
    ::kill(run.Pid(), SIGTERM);
    run.WaitExit(kWaitMs);
  }
}

// The next part of the reply goes to the closed connection (the program must survive the
// reset and the broken pipe that follow), then the next client is served.
TEST_F(BridgeProgramTest, ClientDroppingMidReplyThenNextClientServed) {
  Bytes burst(10, 0x5A);
  sim.Answer('S', {{0, burst}, {400, burst}, {400, burst}, {400, burst}});
  Start();
  int first = GreetedClient(tcpPort);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(SendBytes(first, Packet({'S'}, kCmdRead, 1000, 0)));
  EXPECT_EQ(ReceiveBytes(first, 10, kWaitMs), burst);
  ::close(first);

  int second = GreetedClient(tcpPort);
  ASSERT_GE(second, 0) << bridge.Output();
  EXPECT_EQ(CountOf(bridge.Output(), kClosed), 1);
  const int parts = CountOf(bridge.Output(), "i-10 ");
  EXPECT_GE(parts, 2) << bridge.Output();
  EXPECT_LT(parts, 4) << bridge.Output();
  sim.ClearReceived();
  ASSERT_TRUE(SendBytes(second, {'o', 'k'}));
  ASSERT_TRUE(sim.WaitReceived(2, kWaitMs));
  EXPECT_EQ(sim.Received(), Bytes({'o', 'k'}));
  ::close(second);
  EXPECT_TRUE(bridge.WaitOutput(kClosed, 2, kWaitMs));
  EXPECT_TRUE(bridge.Running());
}

TEST_F(BridgeProgramTest, StrangerIsClosedThenNextClientServed) {
  sim.Answer(0x80, {{0, {0x01}}});
  Start();
  int stranger = ConnectLoopback(tcpPort, kWaitMs);
  ASSERT_GE(stranger, 0);
  ASSERT_TRUE(SendBytes(stranger, {'G', 'E', 'T', ' ', '/', '\n'}));
  EXPECT_TRUE(PeerClosesSilently(stranger, kWaitMs));
  ::close(stranger);
  int client = GreetedClient(tcpPort);
  EXPECT_GE(client, 0);
  EXPECT_EQ(sim.Received(), Bytes({0x80, 0x80}));  // one probe per connection, nothing of the stranger
  if (client >= 0) ::close(client);
  EXPECT_TRUE(bridge.Running());
}

TEST_F(BridgeProgramTest, TwoHundredConnectionsLeakNoDescriptor) {
  sim.Answer(0x80, {{0, {0x01}}});  // a prompt probe answer keeps each round short
  Start();
  int baseline = -1;
  for (int round = 1; round <= 200; ++round) {
    int client = GreetedClient(tcpPort);
    ASSERT_GE(client, 0) << "round " << round;
    ::close(client);
    // Back at the accept: the port reopened, the old connection gone.
    ASSERT_TRUE(bridge.WaitOutput(kWaiting, round + 1, kWaitMs)) << "round " << round;
    const int open = bridge.CountDescriptors();
    ASSERT_GT(open, 0);
    if (round == 1) baseline = open;
    ASSERT_EQ(open, baseline) << "round " << round;
  }
  EXPECT_EQ(CountOf(bridge.Output(), kClosed), 200);
  EXPECT_TRUE(bridge.Running());
}

TEST_F(BridgeProgramTest, BrokenPipesAreIgnored) {
  Start();
  EXPECT_TRUE(bridge.Ignores(SIGPIPE));
}
