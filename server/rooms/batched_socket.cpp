// Batched datagrams beneath ENet's socket layer (see the header).
#include "server/rooms/batched_socket.h"

#include <dlfcn.h>
#include <enet/enet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace pelangi::rooms {
namespace {

// Defines ENet's three socket functions so that calls for a registered socket go through a Batch
// and the others go on to the library. Gather copies outgoing datagrams into the Batch and Flush
// sends them; Take hands out arrivals one at a time and calls Refill when none are left.
// BatchSocket puts the Batch in one of the global slots, where Find looks it up by descriptor.
// Gathering and reading take no lock, so a single thread must do both for a socket; only the
// counters have a mutex of their own.
constexpr size_t kSendBatch = 128;  // datagrams per sendmmsg
constexpr size_t kReadBatch = 64;   // datagrams per recvmmsg
constexpr size_t kDatagramMax = ENET_PROTOCOL_MAXIMUM_MTU;
constexpr size_t kSlots = 16;       // room servers of one process with batched sockets

using SendFn = int (*)(ENetSocket, const ENetAddress*, const ENetBuffer*, size_t);
using ReceiveFn = int (*)(ENetSocket, ENetAddress*, ENetBuffer*, size_t);
using WaitFn = int (*)(ENetSocket, enet_uint32*, enet_uint32);

template <typename Fn>
Fn Next(const char* name) {
  // RTLD_NEXT starts the search after the object that holds this code, so it finds the library's
  // function; a plain lookup could return the one defined below, which would then call itself
  // without end.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
SendFn RealSend() {
  static SendFn fn = Next<SendFn>("enet_socket_send");
  return fn;
}
ReceiveFn RealReceive() {
  static ReceiveFn fn = Next<ReceiveFn>("enet_socket_receive");
  return fn;
}
WaitFn RealWait() {
  static WaitFn fn = Next<WaitFn>("enet_socket_wait");
  return fn;
}

// Reads the realtime clock because the kernel's SCM_TIMESTAMPNS stamps use it; an age taken
// against a monotonic clock would mean nothing.
double RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Batch {
  int fd = -1;
  // Sending: each datagram copied (ENet reuses its buffers as soon as the call returns).
  std::vector<uint8_t> out;  // kSendBatch * kDatagramMax bytes
  std::array<size_t, kSendBatch> outLen{};
  std::array<sockaddr_in, kSendBatch> outTo{};
  std::array<mmsghdr, kSendBatch> outMsg{};
  std::array<iovec, kSendBatch> outIov{};
  size_t outCount = 0;
  // Reading: what one recvmmsg brought, handed out one at a time.
  std::vector<uint8_t> in;  // kReadBatch * kDatagramMax bytes
  std::array<sockaddr_in, kReadBatch> inFrom{};
  std::array<mmsghdr, kReadBatch> inMsg{};
  std::array<iovec, kReadBatch> inIov{};
  std::array<std::array<uint8_t, CMSG_SPACE(sizeof(timespec))>, kReadBatch> inCtl{};
  size_t inHead = 0, inCount = 0;
  double oldestArrival = 0;  // realtime seconds; 0: nothing read since the last take
  std::mutex countsMu;
  BatchedSocketCounts counts;
};

// An fd of -1 marks a free slot. The batch is stored before the fd, both with release, so a thread
// that reads a matching fd with acquire also sees its batch fully set up.
struct Slot {
  std::atomic<int> fd{-1};
  std::atomic<Batch*> batch{nullptr};
};
std::array<Slot, kSlots> g_slots;
std::atomic<int> g_registered{0};
std::mutex g_registerMu;

Batch* Find(int fd) {
  // Spares a process with no registered socket the walk over the slots on its ENet calls.
  if (g_registered.load(std::memory_order_acquire) == 0) return nullptr;
  for (Slot& s : g_slots)
    if (s.fd.load(std::memory_order_acquire) == fd) return s.batch.load(std::memory_order_acquire);
  return nullptr;
}

void Flush(Batch& b) {
  if (b.outCount == 0) return;
  for (size_t i = 0; i < b.outCount; ++i) {
    b.outIov[i] = {b.out.data() + i * kDatagramMax, b.outLen[i]};
    mmsghdr& m = b.outMsg[i];
    std::memset(&m, 0, sizeof m);
    m.msg_hdr.msg_name = &b.outTo[i];
    m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    m.msg_hdr.msg_iov = &b.outIov[i];
    m.msg_hdr.msg_iovlen = 1;
  }
  size_t done = 0, dropped = 0, calls = 0;
  // sendmmsg may send fewer than asked and reports an error only when the first of the rest fails,
  // so done is the index of the datagram concerned. With 5 gathered, a return of 3 and then EAGAIN
  // leave dropped at 2 and add 3 to datagramsSent.
  while (done < b.outCount) {
    int n = sendmmsg(b.fd, b.outMsg.data() + done, unsigned(b.outCount - done), MSG_NOSIGNAL);
    ++calls;
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket's buffer is full: as with ENet's own send, these datagrams are not sent
      // (streams are unreliable; ENet resends reliable commands that get no acknowledgement).
      dropped += b.outCount - done;
      break;
    } else {
      ++done;  // this datagram's address cannot be sent to: skip it, send the rest
      ++dropped;
    }
  }
  std::lock_guard<std::mutex> l(b.countsMu);
  b.counts.sendCalls += calls;
  b.counts.datagramsSent += b.outCount - dropped;
  b.counts.sendDropped += dropped;
  b.outCount = 0;
}

int Gather(Batch& b, const ENetAddress* address, const ENetBuffer* buffers, size_t count) {
  if (!address) return RealSend()(b.fd, address, buffers, count);
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += buffers[i].dataLength;
  // Too long for its place in out, so it goes straight to the kernel, ahead of what is already
  // gathered.
  if (total > kDatagramMax) return RealSend()(b.fd, address, buffers, count);
  // Must come before the copy: outCount is an index into arrays of kSendBatch entries, and Flush
  // sets it back to 0.
  if (b.outCount == kSendBatch) Flush(b);
  uint8_t* at = b.out.data() + b.outCount * kDatagramMax;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(at, buffers[i].data, buffers[i].dataLength);
    at += buffers[i].dataLength;
  }
  sockaddr_in& to = b.outTo[b.outCount];
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  // ENetAddress keeps its host in network byte order but its port in host order, so just the port
  // is converted.
  to.sin_port = ENET_HOST_TO_NET_16(address->port);
  to.sin_addr.s_addr = address->host;
  b.outLen[b.outCount++] = total;
  // Reports the datagram as sent although it is only gathered; a later failure shows in
  // sendDropped and not to ENet.
  return int(total);
}

// Reads the next batch from the kernel; false when nothing is waiting (or on an error, with
// *error set).
bool Refill(Batch& b, bool* error) {
  *error = false;
  // recvmmsg overwrites the address and control lengths and the flags, so the headers are set up
  // again before each read. Refill may run only when inHead equals inCount, since it writes over
  // the datagrams of the last batch.
  for (size_t i = 0; i < kReadBatch; ++i) {
    b.inIov[i] = {b.in.data() + i * kDatagramMax, kDatagramMax};
    mmsghdr& m = b.inMsg[i];
    std::memset(&m, 0, sizeof m);
    m.msg_hdr.msg_name = &b.inFrom[i];
    m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    m.msg_hdr.msg_iov = &b.inIov[i];
    m.msg_hdr.msg_iovlen = 1;
    m.msg_hdr.msg_control = b.inCtl[i].data();
    m.msg_hdr.msg_controllen = b.inCtl[i].size();
  }
  int n;
  do {
    n = recvmmsg(b.fd, b.inMsg.data(), unsigned(kReadBatch), MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  {
    std::lock_guard<std::mutex> l(b.countsMu);
    ++b.counts.receiveCalls;
    if (n > 0) b.counts.datagramsReceived += size_t(n);
  }
  // inHead and inCount are left equal here, so the next Take asks the kernel again.
  if (n <= 0) {
    *error = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
    return false;
  }
  b.inHead = 0;
  b.inCount = size_t(n);
  for (size_t i = 0; i < b.inCount; ++i) {
    msghdr& h = b.inMsg[i].msg_hdr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec ts;
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      double at = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
      // Keeps the earliest stamp over all batches read since TakeOldestArrivalAge last set it to
      // 0, not just over this one.
      if (b.oldestArrival == 0 || at < b.oldestArrival) b.oldestArrival = at;
    }
  }
  return true;
}

int Take(Batch& b, ENetAddress* address, ENetBuffer* buffers, size_t count) {
  if (b.inHead == b.inCount) {
    bool error = false;
    if (!Refill(b, &error)) return error ? -1 : 0;
  }
  const mmsghdr& m = b.inMsg[b.inHead];
  const uint8_t* data = b.in.data() + b.inHead * kDatagramMax;
  const size_t len = m.msg_len;
  const sockaddr_in from = b.inFrom[b.inHead];
  const bool truncated = (m.msg_hdr.msg_flags & MSG_TRUNC) != 0;
  // Moves on before the checks below, so a datagram they refuse is used up and not handed out
  // again.
  ++b.inHead;
  if (truncated) return -1;  // as ENet's own read treats a datagram longer than its buffer
  size_t room = 0;
  for (size_t i = 0; i < count; ++i) room += buffers[i].dataLength;
  if (len > room) return -1;
  size_t at = 0;
  for (size_t i = 0; i < count && at < len; ++i) {
    size_t n = std::min(len - at, buffers[i].dataLength);
    std::memcpy(buffers[i].data, data + at, n);
    at += n;
  }
  if (address) {
    address->host = from.sin_addr.s_addr;
    address->port = ENET_NET_TO_HOST_16(from.sin_port);
  }
  return int(len);
}

}  // namespace

// A second call for the same fd changes nothing. The buffers hold 128 and 64 places of ENet's
// largest MTU, 4096 bytes: 512 KiB for sending and 256 KiB for reading.
void BatchSocket(int fd) {
  std::lock_guard<std::mutex> l(g_registerMu);
  for (Slot& s : g_slots)
    if (s.fd.load() == fd) return;
  for (Slot& s : g_slots) {
    if (s.fd.load() != -1) continue;
    auto* b = new Batch;
    b->fd = fd;
    b->out.resize(kSendBatch * kDatagramMax);
    b->in.resize(kReadBatch * kDatagramMax);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    s.batch.store(b, std::memory_order_release);
    s.fd.store(fd, std::memory_order_release);
    g_registered.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  // All slots taken: this socket keeps ENet's own calls (correct, only slower).
}

void UnbatchSocket(int fd) {
  std::lock_guard<std::mutex> l(g_registerMu);
  for (Slot& s : g_slots) {
    if (s.fd.load() != fd) continue;
    Batch* b = s.batch.load();
    Flush(*b);
    // The fd goes first, so that Find stops matching before the batch pointer is cleared. Arrivals
    // read but not yet handed to ENet are discarded with the Batch.
    s.fd.store(-1, std::memory_order_release);
    s.batch.store(nullptr, std::memory_order_release);
    g_registered.fetch_sub(1, std::memory_order_acq_rel);
    delete b;  // only the unregistering (servicing) thread used it
    return;
  }
}

void FlushBatchedSends(int fd) {
  if (Batch* b = Find(fd)) Flush(*b);
}

double TakeOldestArrivalAge(int fd) {
  Batch* b = Find(fd);
  if (!b || b->oldestArrival == 0) return -1;
  // A realtime clock that was set back would give a negative age, which stands for nothing read;
  // the clamp makes it 0.
  double age = std::max(0.0, RealNow() - b->oldestArrival);
  b->oldestArrival = 0;
  return age;
}

BatchedSocketCounts BatchedCounts(int fd) {
  Batch* b = Find(fd);
  if (!b) return {};
  std::lock_guard<std::mutex> l(b->countsMu);
  return b->counts;
}

}  // namespace pelangi::rooms

using pelangi::rooms::Find;

// ENet's socket layer, as the library calls it.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address,
                                const ENetBuffer* buffers, size_t bufferCount) {
  if (pelangi::rooms::Batch* b = Find(socket))
    return pelangi::rooms::Gather(*b, address, buffers, bufferCount);
  return pelangi::rooms::RealSend()(socket, address, buffers, bufferCount);
}

extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers,
                                   size_t bufferCount) {
  if (pelangi::rooms::Batch* b = Find(socket))
    return pelangi::rooms::Take(*b, address, buffers, bufferCount);
  return pelangi::rooms::RealReceive()(socket, address, buffers, bufferCount);
}

extern "C" int enet_socket_wait(ENetSocket socket, enet_uint32* condition, enet_uint32 timeout) {
  if (pelangi::rooms::Batch* b = Find(socket)) {
    pelangi::rooms::Flush(*b);  // what was gathered leaves before the wait
    // These datagrams have left the kernel's queue, so a real wait would not see them and could
    // sleep out its whole timeout.
    if ((*condition & ENET_SOCKET_WAIT_RECEIVE) && b->inHead < b->inCount) {
      *condition = ENET_SOCKET_WAIT_RECEIVE;  // read already, not yet handed over
      return 0;
    }
  }
  return pelangi::rooms::RealWait()(socket, condition, timeout);
}
