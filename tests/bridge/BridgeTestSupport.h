#pragma once
// Loopback sockets, packets and a watched mirrord process for the bridge tests.
// Every wait here is bounded; sockets only ever reach 127.0.0.1.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A TCP port that was free on every address a moment ago, outside the range the kernel hands
// to outgoing connections.
int PickFreePort();
// Connects to 127.0.0.1:port, retrying while nobody listens yet. -1 after timeoutMs.
int ConnectLoopback(int port, int timeoutMs);
// Both ends of a fresh loopback connection.
struct LoopbackPair {
  int client = -1;
  int server = -1;
};
LoopbackPair MakeLoopbackPair();

bool SendBytes(int socket, const Bytes& bytes);
// Receives until `want` bytes are in, the peer closed, or timeoutMs passed.
Bytes ReceiveBytes(int socket, std::size_t want, int timeoutMs);
// True once everything sent to this socket has been taken by its reader (the receive
// queue is empty): the next send reaches the reader as a packet of its own.
bool WaitDrained(int socket, int timeoutMs);
// True when the peer closes the connection within timeoutMs without sending anything.
bool PeerClosesSilently(int socket, int timeoutMs);

Bytes Greeting();
// A packet: data followed by the trailer FF FA c h l f F0.
Bytes Packet(const Bytes& data, std::uint8_t command, int count = 0, std::uint8_t flag = 0);
Bytes AllByteValues();

std::string Repeat(const std::string& text, int times);
int CountOf(const std::string& text, const std::string& piece);

// mirrord run as a child with its output in files.
class BridgeProcess {
public:
  BridgeProcess();
  ~BridgeProcess();  // kills the child if it still runs
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  // Starts mirrord with these arguments (argv[0] is the program's path).
  bool Start(const std::vector<std::string>& args);
  pid_t Pid() const { return pid; }
  std::string Program() const;
  std::string Output() const;
  std::string Errors() const;
  // Waits until `piece` occurs `times` times in the output.
  bool WaitOutput(const std::string& piece, int times, int timeoutMs) const;
  // Waits for the child to end: its exit code, or -1 when it did not end in time or ended by a signal.
  int WaitExit(int timeoutMs);
  bool Running();
  // Open descriptors of the child.
  int CountDescriptors() const;
  // True when the child ignores the signal.
  bool Ignores(int signal) const;

private:
  std::string dir;
  pid_t pid = -1;
};
