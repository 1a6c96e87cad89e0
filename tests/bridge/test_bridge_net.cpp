// The listening table and the accept of the bridge, on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "BridgeTestSupport.h"
#include "tools/bridge/BridgeNet.h"

TEST(BridgeNet, PortWhoseLowSixteenBitsAreZeroIsRefused) {
  for (long port : {0L, 65536L, 131072L, -65536L}) {
    EXPECT_EQ(ListenAndAccept(port), -1) << port;
    EXPECT_EQ(ListenSocket(port, INADDR_LOOPBACK), -1) << port;
  }
}

TEST(BridgeNet, OneListeningSocketPerPortForTheLifeOfTheProcess) {
  const int port = PickFreePort();
  ASSERT_GT(port, 0);
  const int listener = ListenSocket(port, INADDR_LOOPBACK);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(ListenSocket(port, INADDR_LOOPBACK), listener);
  EXPECT_EQ(ListenSocket(port + 65536L, INADDR_LOOPBACK), listener);  // only the low 16 bits count

  // Clients queue in the backlog; each accept takes the next one from the same socket.
  for (int round = 0; round < 3; ++round) {
    const int client = ConnectLoopback(port, 2000);
    ASSERT_GE(client, 0);
    const int accepted = ListenAndAccept(port);
    ASSERT_GE(accepted, 0);
    ASSERT_TRUE(SendBytes(accepted, {0x09}));
    EXPECT_EQ(ReceiveBytes(client, 1, 2000), Bytes({0x09}));
    // The bridge shuts its sending side: the client reads end of stream.
    CloseSend(accepted);
    EXPECT_TRUE(PeerClosesSilently(client, 2000));
    ::close(accepted);
    ::close(client);
  }
}

// Fills the listening table; the exit code names the first check that failed.
[[noreturn]] static void FillListenTable() {
  int first = -1;
  int firstPort = 0;
  for (int i = 0; i < kListenTableSize; ++i) {
    const int port = PickFreePort();
    const int s = ListenSocket(port, INADDR_LOOPBACK);
    if (s < 0) std::_Exit(2);
    if (i == 0) {
      first = s;
      firstPort = port;
    }
  }
  if (ListenSocket(PickFreePort(), INADDR_LOOPBACK) != -1) std::_Exit(3);  // no free entry
  if (ListenSocket(firstPort, INADDR_LOOPBACK) != first) std::_Exit(4);     // known ports still served
  std::_Exit(0);
}

TEST(BridgeNet, TableHoldsSixtyFourPorts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Filling the table is for good: it runs in a child process of its own.
  EXPECT_EXIT(FillListenTable(), ::testing::ExitedWithCode(0), "");
}

TEST(BridgeNet, NetworkStartIgnoresBrokenPipes) {
  StartNetwork();
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}
