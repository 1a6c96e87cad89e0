/*
 * Gives socket tests their plumbing and runs the bridge program as a child process. Socket helpers
 * find a free port, open TCP connections on the loopback address, and send or collect bytes with a
 * time limit; others build the packets and texts that tests compare. A BridgeProcess owns a
 * temporary directory and at most one child, whose output streams go to files there. Start must
 * succeed before the waiting and /proc queries mean anything, and the pid field links them all.
 * Waits poll against a steady-clock deadline, so changes to the system time don't affect them.
 */
#include "BridgeTestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tools/bridge/BridgeSession.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Never negative, because poll() takes a negative timeout as "wait forever"; a passed deadline
// gives 0, which still picks up data already queued.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A file that can't be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int PickFreePort() {
  // Below the kernel's ephemeral range (32768 on): a port taken from there could be handed to
  // another test's outgoing connection before the bridge binds it. Free for every address, as
  // the bridge listens on every address.
  static std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> ports(20000, 32767);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = ports(pick);
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in sa = Loopback(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(s);
    if (free) return port;
  }
  return -1;
}

// The caller owns the returned descriptor. At least one attempt is made even with a timeout of 0,
// and each retry uses a new socket, so a server that is still starting has time to begin
// listening.
int ConnectLoopback(int port, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in sa = Loopback(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return s;
    ::close(s);
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

LoopbackPair MakeLoopbackPair() {
  LoopbackPair pair;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose; getsockname() then overwrites sa with the real port for the
  // client to use.
  sockaddr_in sa = Loopback(0);
  socklen_t len = sizeof sa;
  if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(listener, 1) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    // Connecting before accept4() works in one thread because the kernel completes the handshake
    // from the listen backlog.
    pair.client = ConnectLoopback(ntohs(sa.sin_port), 2000);
    if (pair.client >= 0) pair.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (listener >= 0) ::close(listener);
  return pair;
}

bool SendBytes(int socket, const Bytes& bytes) {
  // A partial send counts as failure. MSG_NOSIGNAL turns a closed peer into an error return
  // instead of a SIGPIPE that would end the test program.
  return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// One deadline covers the whole call. On timeout, close or error the result is shorter than want,
// so callers should check its size.
Bytes ReceiveBytes(int socket, std::size_t want, int timeoutMs) {
  Bytes got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < want) {
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) break;
    std::uint8_t buffer[4096];
    // Capped at what is still wanted, so later bytes stay queued for the next call: for want 5000,
    // at most 4096 and then the remaining 904.
    ssize_t n = ::recv(socket, buffer, std::min(sizeof buffer, want - got.size()), MSG_DONTWAIT);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// FIONREAD counts bytes received but not yet read, so this waits until whoever reads this socket
// has taken them all.
bool WaitDrained(int socket, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int queued = 0;
    if (::ioctl(socket, FIONREAD, &queued) != 0) return false;
    if (queued == 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// True just for an orderly close with nothing sent before it: recv() gives 0 then, 1 if data came
// and -1 on a reset.
bool PeerClosesSilently(int socket, int timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  std::uint8_t byte = 0;
  return ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0;
}

Bytes Greeting() { return Bytes(std::begin(kBridgeGreeting), std::end(kBridgeGreeting)); }

// The count is independent of data.size(), so a test can send a mismatch. It goes high byte first:
// 300 becomes 0x01, 0x2C. Data bytes are copied without escaping.
Bytes Packet(const Bytes& data, std::uint8_t command, int count, std::uint8_t flag) {
  Bytes p = data;
  const Bytes trailer = {0xFF, 0xFA, command, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), flag, 0xF0};
  p.insert(p.end(), trailer.begin(), trailer.end());
  return p;
}

Bytes AllByteValues() {
  Bytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

std::string Repeat(const std::string& text, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += text;
  return r;
}

int CountOf(const std::string& text, const std::string& piece) {
  int n = 0;
  // Resuming after the whole match counts without overlap: "aa" occurs twice in "aaaa".
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

BridgeProcess::BridgeProcess() {
  char pattern[] = "/tmp/mirrord-test-XXXXXX";
  if (::mkdtemp(pattern)) dir = pattern;
}

BridgeProcess::~BridgeProcess() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // The files go first, since rmdir() removes only an empty directory.
  if (!dir.empty()) {
    ::unlink((dir + "/out").c_str());
    ::unlink((dir + "/err").c_str());
    ::rmdir(dir.c_str());
  }
}

std::string BridgeProcess::Program() const { return std::string(QV_BIN_DIR) + "/mirrord"; }

bool BridgeProcess::Start(const std::vector<std::string>& args) {
  if (dir.empty() || pid > 0) return false;
  const std::string program = Program();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // The pointers borrow from args and program, which both outlive the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // After a failed spawn the content of pid is unspecified, and the destructor would signal any
  // positive value.
  if (rc != 0) pid = -1;
  return rc == 0;
}

std::string BridgeProcess::Output() const { return ReadFile(dir + "/out"); }

std::string BridgeProcess::Errors() const { return ReadFile(dir + "/err"); }

// Rereads the whole file each round, so times counts from the start of the run, not from this
// call.
bool BridgeProcess::WaitOutput(const std::string& piece, int times, int timeoutMs) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (CountOf(Output(), piece) >= times) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Gives the exit code, or -1 for no child, a timeout or death by a signal.
int BridgeProcess::WaitExit(int timeoutMs) {
  if (pid <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // Once reaped, the number may be reused by another process, so it must not be signalled
      // later; this also lets Start run again.
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (r < 0 || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool BridgeProcess::Running() {
  if (pid <= 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

int BridgeProcess::CountDescriptors() const {
  DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

bool BridgeProcess::Ignores(int signal) const {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    // Signal n is bit n-1 of the hexadecimal mask: SIGPIPE, 13, is bit 12, or 0x1000. The 7 skips
    // "SigIgn:", and strtoull() skips the blank after it.
    unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
  }
  return false;
}
