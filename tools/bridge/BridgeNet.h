#pragma once
// The bridge's network side: one listening socket per TCP port, created on first use
// and kept for the life of the process, and the accept of the next client.
#include <cstdint>

// Number of ports the listening table holds.
constexpr int kListenTableSize = 64;
constexpr int kListenBacklog = 5;

// Process-wide network set-up, done once: a client that vanishes must end its
// connection, not the program (SIGPIPE is ignored).
void StartNetwork();

// The listening socket for a TCP port (low 16 bits of `port`) on the given IPv4 address
// (host byte order), from the table or newly bound. -1 for port 0, a full table, or a
// socket that does not bind or listen.
int ListenSocket(long port, std::uint32_t address);

// Waits for the next client on the port, listening on every local address.
// Returns the connected socket, or -1.
int ListenAndAccept(long port);

// Ends the sending side of a connection (the client reads end of stream).
void CloseSend(int socket);
