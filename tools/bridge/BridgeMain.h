#pragma once
// The bridge program: command line, then one client connection after another, each
// over a freshly opened serial port, until an error ends it.
#include <cstdint>
#include <cstdio>
#include <string>

constexpr std::int32_t kBridgeRate = 115200;
constexpr std::int32_t kBridgeFastRate = 921600;

struct BridgeArgs {
  long tcpPort = 0;     // appnum; its low 16 bits are the port
  std::string comName;  // NUM_COM
  std::int32_t rate = kBridgeRate;
};

// False with fewer than two arguments after the program name. Exactly three select
// the fast rate; with more the rate stays the default.
bool ParseBridgeArgs(int argc, char** argv, BridgeArgs& args);

// Runs the program: returns its exit code when it ends (it does not end while the
// serial port opens and clients can be accepted).
int BridgeMain(int argc, char** argv, std::FILE* out, std::FILE* err);
