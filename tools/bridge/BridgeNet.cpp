/*
 * Provides the bridge's listening sockets and accepts clients on them. ListenAndAccept gets its
 * listener from ListenSocket, which creates one per port and keeps it in a locked table, so later
 * rounds reuse the same descriptor. The wait for a client happens outside the lock.
 */
#include "tools/bridge/BridgeNet.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct ListenEntry {
  std::uint16_t port = 0;  // 0: free
  int socket = -1;
};

std::mutex g_ListenLock;
ListenEntry g_ListenTable[kListenTableSize];

}  // namespace

void StartNetwork() {
  static std::once_flag started;
  std::call_once(started, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int ListenSocket(long port, std::uint32_t address) {
  StartNetwork();
  // Just the low 16 bits count: 65537 becomes port 1, and 65536 becomes 0, which is refused
  // because 0 marks a free entry.
  const auto tcpPort = static_cast<std::uint16_t>(static_cast<unsigned long>(port) & 0xFFFFu);
  if (tcpPort == 0) return -1;

  std::lock_guard<std::mutex> guard(g_ListenLock);
  ListenEntry* slot = nullptr;
  for (ListenEntry& e : g_ListenTable) {
    // The match is by port alone; the address matters only when the socket is first made.
    if (e.port == tcpPort) return e.socket;
    if (e.port == 0 && !slot) slot = &e;
  }
  if (!slot) return -1;

  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // A restarted bridge must get its port back while old connections linger in TIME_WAIT.
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(tcpPort);
  sa.sin_addr.s_addr = htonl(address);
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, kListenBacklog) != 0) {
    ::close(s);
    return -1;
  }
  // Recorded only once bind and listen have succeeded, so a failure leaves the entry free.
  slot->port = tcpPort;
  slot->socket = s;
  return s;
}

int ListenAndAccept(long port) {
  int listener = ListenSocket(port, INADDR_ANY);
  if (listener < 0) return -1;
  for (;;) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) return client;
    // A client that gave up while waiting in the backlog is no reason to stop serving.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return -1;
  }
}

void CloseSend(int socket) { ::shutdown(socket, SHUT_WR); }
