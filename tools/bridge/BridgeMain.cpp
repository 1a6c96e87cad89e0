/*
 * Runs a TCP-to-serial bridge that serves one client at a time. Each round opens the serial port,
 * probes it, waits for a client and hands both to the session until that returns. A failed open or
 * accept leaves the loop and sets the exit code.
 */
#include "tools/bridge/BridgeMain.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/SerialPort.h"
#include "tools/bridge/BridgeNet.h"
#include "tools/bridge/BridgeSerial.h"
#include "tools/bridge/BridgeSession.h"

namespace {

void Say(std::FILE* out, const char* text) {
  std::fputs(text, out);
  std::fflush(out);
}

}  // namespace

bool ParseBridgeArgs(int argc, char** argv, BridgeArgs& args) {
  if (argc < 3) return false;
  args.tcpPort = std::atol(argv[1]);
  args.comName = argv[2];
  // The third argument's text is not looked at, so 0 selects the fast rate just as 1 does.
  args.rate = argc == 4 ? kBridgeFastRate : kBridgeRate;
  return true;
}

int BridgeMain(int argc, char** argv, std::FILE* out, std::FILE* err) {
  BridgeArgs args;
  if (!ParseBridgeArgs(argc, argv, args)) {
    std::fprintf(err, "usage: %s <appnum> <NUM_COM> [1]\n", argc > 0 && argv[0] ? argv[0] : "mirrord");
    return 1;
  }
  StartNetwork();
  Say(out, "o - receive from computer \n");
  Say(out, "i - receive from OTDR \n");
  for (;;) {
    SerialPort port;
    if (int failure = OpenBridgePort(port, args.comName, args.rate)) {
      Say(out, "COM Error\n");
      return failure;
    }
    // A failed probe changes only the message; the bridge still waits for a client.
    Say(out, ProbePort(port) ? "Device Server Waiting For Connection.\n" : "Device Server Waiting For Connection 000.\n");
    int client = ListenAndAccept(args.tcpPort);
    if (client < 0) return 1;
    Say(out, "Connection Established.\n");
    ServeConnection(client, port, args.rate, out);
    CloseSend(client);
    // The connection's socket goes with it: one descriptor per client would otherwise
    // pile up for the life of the program.
    ::close(client);
    Say(out, "\nConnection Closed.\n\n");
    port.Close();
  }
}
