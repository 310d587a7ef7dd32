// Batched datagrams beneath ENet's socket layer. ENet sends each peer's datagram with its own
// sendmsg and reads each arrival with its own recvmsg; under thousands of players those system
// calls are most of the room service's kernel time. A socket registered here gathers what ENet
// sends into a batch that leaves with one sendmmsg (when the batch is full, before ENet waits on
// the socket, and when the service says so at the end of a pass), and reads arrivals many at a
// time with recvmmsg, handing them to ENet one by one. Every other socket of the process (the
// game's client, the load tool's players) goes through ENet's own calls unchanged.
//
// This works because ENet reaches its socket layer (enet_socket_send, enet_socket_receive,
// enet_socket_wait) through the shared library's symbol table: this file defines those three
// functions, and for sockets that are not registered calls on to the library's own.
#pragma once
#include <cstdint>

namespace pelangi::rooms {

// Registers a host's socket (ENetSocket is an int on Linux); from now on only the thread that
// services it may send or read on it. Kernel arrival times are asked for, for ArrivalAge.
void BatchSocket(int fd);
// Sends what is gathered, then forgets the socket (before the host is destroyed).
void UnbatchSocket(int fd);
// Sends what is gathered for the socket now.
void FlushBatchedSends(int fd);
// Seconds since the oldest datagram read from the socket since the last call arrived in the
// kernel (its socket-queue wait included); negative when none was read.
double TakeOldestArrivalAge(int fd);

struct BatchedSocketCounts {
  uint64_t sendCalls = 0, datagramsSent = 0, sendDropped = 0;
  uint64_t receiveCalls = 0, datagramsReceived = 0;
};
BatchedSocketCounts BatchedCounts(int fd);

}  // namespace pelangi::rooms
