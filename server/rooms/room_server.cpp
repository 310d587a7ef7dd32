// The room service's thread: one loop services the ENet host, dispatches what arrived, sends the
// gathered stream relays and runs the periodic work; Start and Stop run it inside any process.
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <thread>

#include "protocol/defaults.h"
#include "protocol/enet_start.h"
#include "server/rooms/batched_socket.h"
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

namespace {
constexpr double kPassBudgetSeconds = 0.002;  // reading time per pass before the other work
// Below this pressure the relay sends at once; above the saturated one the window widens
// whatever the delay. In between it widens a step per sample while the delay is well under the
// target, and narrows by a share once it is over.
constexpr double kLightLoad = 0.20, kSaturated = 0.90;
constexpr double kBusyCore = 0.60;      // past this the wait for the core may be most of the delay
constexpr double kOwnLightLoad = 0.10;
constexpr double kOwnBusyLoad = 0.40;   // and our own share past which that wait is ours  // the thread's own busy share below which it never gathers
constexpr double kLoadSampleSeconds = 0.1;
constexpr double kWindowStepMs = 0.25;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The calling thread's time on the core and its time waiting for one, in seconds, from the
// scheduler's statistics; false where the kernel keeps none.
bool ThreadSchedSeconds(double& onCore, double& waited) {
  int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[128];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  unsigned long long run = 0, wait = 0;
  if (std::sscanf(buf, "%llu %llu", &run, &wait) != 2) return false;
  onCore = double(run) * 1e-9;
  waited = double(wait) * 1e-9;
  return true;
}
}  // namespace

// The relay's gathering window. A datagram costs about the same trip through the kernel whether
// it carries one record or twenty, so a busy service gathers; but the window is there to give
// the core time back, never to cost the players more delay than the target. Each sample reads
// the thread's CPU time and its wait for the core (several workers sharing one core each see
// only a share of busy time, yet the core is full), and the longest relay delay since the last
// sample, measured from the kernel's arrival time of the datagrams (so the socket queue's wait
// counts too).
void RoomServer::Impl::UpdateLoad(double now) {
  if (now < nextLoadSample) return;
  double cpu = 0, waited = 0;
  if (!ThreadSchedSeconds(cpu, waited)) cpu = ThreadCpuSeconds(), waited = 0;
  if (loadSampleAt > 0 && now > loadSampleAt) {
    const double dt = now - loadSampleAt;
    double busy = std::clamp((cpu - loadSampleCpu) / dt, 0.0, 1.0);
    double demand = std::clamp((cpu - loadSampleCpu + waited - loadSampleWaited) / dt, 0.0, 1.0);
    load += (busy - load) * 0.3;
    pressure += (demand - pressure) * 0.3;
  }
  loadSampleAt = now;
  loadSampleCpu = cpu;
  loadSampleWaited = waited;
  nextLoadSample = now + kLoadSampleSeconds;
  const double delayMs = sampleDelayMs;
  sampleDelayMs = -1;
  if (s.streamFlushMs >= 0) {
    streamWindowMs = s.streamFlushMs;
    pacingMs = s.servicePacingMs;
  } else {
    // The delay allowed grows with the pressure: a half-busy core needs little gathering and
    // keeps its players' latency; only a nearly full one spends the whole target.
    const double target =
        s.streamDelayTargetMs *
        std::clamp((pressure - kLightLoad) / (kSaturated - kLightLoad), 0.0, 1.0);
    // Light work of our own sends at once, however busy the core is with others' work: there
    // the wait for the core is not ours to save.
    if (pressure < kLightLoad || load < kOwnLightLoad)
      streamWindowMs = streamWindowMs < 0.1 ? 0 : streamWindowMs * 0.5;
    else if (pressure > kSaturated)
      streamWindowMs = std::max(1.0, streamWindowMs * 1.25);
    else if (delayMs > target && delayMs - streamWindowMs > streamWindowMs &&
             pressure > kBusyCore && load > kOwnBusyLoad)
      // Most of the delay is the wait for a core that our own work fills: narrowing would only
      // add datagrams to what it cannot keep up with, so the window widens instead.
      streamWindowMs = std::max(1.0, streamWindowMs * 1.1);
    else if (delayMs > target)
      streamWindowMs *= 0.8;
    else if (delayMs < 0.7 * target)
      streamWindowMs += kWindowStepMs;
    streamWindowMs = std::min(streamWindowMs, s.streamWindowMaxMs);
    // Reading less often under load gathers arrivals into bursts (every pass walks all of
    // ENet's peer slots); a record then waits at most a quarter window more.
    pacingMs = std::min(s.servicePacingMs, streamWindowMs / 4);
  }
  BatchedSocketCounts bc = BatchedCounts(host->socket);
  if (now >= nextRelayLog && bc.sendCalls > lastRelayLog.sendCalls + 1000) {
    // What the relay does under load, for the operator: every 10 s while it is busy.
    const double perSend = double(bc.datagramsSent - lastRelayLog.datagramsSent) /
                           double(std::max<uint64_t>(1, bc.sendCalls - lastRelayLog.sendCalls));
    const double perRead = double(bc.datagramsReceived - lastRelayLog.datagramsReceived) /
                           double(std::max<uint64_t>(1, bc.receiveCalls - lastRelayLog.receiveCalls));
    char line[200];
    std::snprintf(line, sizeof line,
                  "[rooms] relay: window %.1f ms, delay %.1f ms, core pressure %.2f, busy %.2f, "
                  "%.1f datagrams per send, %.1f per read, %llu not sent (socket full)",
                  streamWindowMs, std::max(0.0, delayMs), pressure, load, perSend, perRead,
                  (unsigned long long)(bc.sendDropped - lastRelayLog.sendDropped));
    Log::Message(line);
    lastRelayLog = bc;
    nextRelayLog = now + 10;
  }
  std::lock_guard<std::mutex> l(statsMu);
  st.load = load;
  st.pressure = pressure;
  st.streamWindowMs = streamWindowMs;
  st.streamDelayMs = std::max(0.0, delayMs);
  st.sendCalls = bc.sendCalls;
  st.datagramsSent = bc.datagramsSent;
  st.receiveCalls = bc.receiveCalls;
  st.datagramsReceived = bc.datagramsReceived;
}

void RoomServer::Impl::Periodic() {
  double now = SteadySeconds();
  if (now >= nextLobbyFlush) {
    FlushLobby();
    nextLobbyFlush = now + s.lobbyIntervalSeconds;
  }
  if (now >= nextStats) {
    SendStats();
    nextStats = now + s.statsIntervalSeconds;
  }
  DropSilent();
  DirectoryPeriodic(now);
  if (now >= nextExpiry) {
    ExpireInactive();
    nextExpiry = now + 0.25;
  }
}

void RoomServer::Impl::Dispatch(ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      // ENet's packet throttle drops unreliable datagrams (the state streams) whenever round
      // trips get slower than usual. A record is small and replaced ten times a second, and a
      // slower round trip on a busy server or a jittery phone link is no congestion: dropping
      // records there only loses them. Deceleration 0 keeps the throttle open, on both ends
      // (ENet tells the client).
      enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                   ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
      OnConnect(ev.peer);
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      if (ev.peer->data) OnReceive(*static_cast<Client*>(ev.peer->data), ev.packet, ev.channelID);
      enet_packet_destroy(ev.packet);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      OnDisconnect(ev.peer, ev.data == uint32_t(DisconnectCause::DisconnectByClientLogic));
      break;
    default:
      break;
  }
}

void RoomServer::Impl::Run(std::atomic<bool>& stop) {
  ENetEvent ev;
  double nextStreamFlush = 0;
  bool backlog = false;  // the last pass left datagrams in the socket
  while (!stop.load(std::memory_order_relaxed)) {
    double passStart = SteadySeconds();
    int waitMs = 5;
    if (backlog)
      waitMs = 0;
    else if (!streamDirty.empty())
      waitMs = std::clamp(int(std::ceil((nextStreamFlush - passStart) * 1000.0)), 0, 5);
    // A pass reads the socket until it is empty. Asked for an event, ENet stops reading at every
    // connection or disconnection it sees and walks every peer slot twice before it reads on, so
    // under a burst of handshakes (or beside a client that keeps getting dropped) each pass
    // handled one event and slept, and everybody's datagrams waited behind the burst. Serviced
    // without an event, ENet reads up to 256 datagrams per walk and queues what happened, and
    // check_events hands the queue over. The budget keeps the stream flush and the periodic work
    // on time under a flood; the next pass then starts at once, without the sleep.
    const bool gathering = !streamDirty.empty();
    int got = enet_host_service(host, &ev, enet_uint32(waitMs));
    backlog = false;
    for (;;) {
      while (got > 0) {
        Dispatch(ev);
        got = enet_host_check_events(host, &ev);
      }
      if (got < 0) break;
      if (SteadySeconds() - passStart > kPassBudgetSeconds) {
        backlog = true;
        break;
      }
      enet_uint32 before = host->totalReceivedPackets;
      if (enet_host_service(host, nullptr, 0) < 0) {
        got = -1;
        break;
      }
      got = enet_host_check_events(host, &ev);
      if (got == 0 && host->totalReceivedPackets == before) break;  // nothing more came in
    }
    if (got < 0) Log::Error("[rooms] network error while servicing the socket");
    double now = SteadySeconds();
    // The records of a window that opened in this pass began waiting when the oldest datagram
    // read in it reached the socket.
    const double age = TakeOldestArrivalAge(host->socket);
    if (!gathering && !streamDirty.empty()) gatherSince = age >= 0 ? now - age : passStart;
    UpdateLoad(now);
    if (now >= nextStreamFlush) {
      if (!streamDirty.empty()) {
        FlushStreams();
        enet_host_flush(host);  // the relays go to the socket now, not at the next pass
        sampleDelayMs = std::max(sampleDelayMs, (SteadySeconds() - gatherSince) * 1000.0);
      }
      nextStreamFlush = now + streamWindowMs / 1000.0;
    }
    Periodic();
    FlushBatchedSends(host->socket);  // the pass's datagrams leave together
    if (backlog) continue;
    double rest = pacingMs / 1000.0 - (SteadySeconds() - passStart);
    if (rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
  }
  if (abandon) {  // as a crash: nobody hears anything, the directory entry runs out by itself
    for (auto& [peer, c] : clients) enet_peer_reset(peer);
    clients.clear();
    rooms.clear();
    dir.reset();
    UpdateCounts();
    return;
  }
  // Say goodbye so that clients learn the cause at once, then give it a moment to leave.
  for (auto& [peer, c] : clients)
    if (!c->closing) Bye(*c, DisconnectCause::DisconnectByServerLogic, "the server is stopping");
  double until = SteadySeconds() + 0.3;
  while (!clients.empty() && SteadySeconds() < until) {
    int got = enet_host_service(host, &ev, 10);
    if (got > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT) OnDisconnect(ev.peer);
    if (got > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
  }
  for (auto& [peer, c] : clients) enet_peer_reset(peer);
  clients.clear();
  rooms.clear();
  CloseDirectory();
  UpdateCounts();
}

RoomServer::RoomServer() = default;
RoomServer::~RoomServer() {
  Stop();
}

bool RoomServer::Start(const RoomServerSettings& settings, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (running_) return fail("already running");
  if (!wire::StartEnet()) return fail("the network library could not start");
  impl_ = std::make_unique<Impl>();
  impl_->s = settings;
  impl_->budget.limit = settings.maxKeptBytes;
  impl_->passwords.rules.freeGuesses = settings.passwordFreeGuesses;
  impl_->passwords.rules.lockAfter = settings.passwordLockAfter;
  impl_->passwords.rules.lockSeconds = settings.passwordLockSeconds;
  if (impl_->s.appId.empty()) impl_->s.appId = build::kRoomsAppId;
  if (impl_->s.appVersion.empty()) impl_->s.appVersion = build::kRoomsAppVersion;
  ENetAddress addr;
  if (enet_address_set_host_ip(&addr, settings.host.c_str()) != 0 &&
      enet_address_set_host(&addr, settings.host.c_str()) != 0)
    return fail("cannot resolve host '" + settings.host + "'");
  addr.port = settings.port;
  // Players, the connections waiting for their hello, and a few for those being closed.
  size_t peers = std::min<size_t>(settings.maxClients + settings.maxWaitingClients + 16,
                                  ENET_PROTOCOL_MAXIMUM_PEER_ID);
  ENetHost* host = enet_host_create(&addr, peers, wire::kChannelCount, 0, 0);
  if (!host)
    return fail("cannot listen on " + settings.host + ":" + std::to_string(settings.port) +
                " (address in use or not available)");
  // ENet itself discards anything far beyond the limit; up to that the server sees the message
  // and drops its sender with the reason.
  host->maximumPacketSize = settings.maxMessageBytes * 4;
  // Thousands of players send bursts; ENet's 256 KiB socket buffers overflow under them.
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  BatchSocket(host->socket);  // sends and reads in batches (batched_socket.h)
  ENetAddress bound;
  if (enet_socket_get_address(host->socket, &bound) == 0)
    port_ = bound.port;
  else
    port_ = settings.port;
  host_ = settings.host;
  impl_->host = host;
  impl_->publicAddress = (settings.publicHost.empty() ? settings.host : settings.publicHost) +
                         ":" + std::to_string(port_);
  if (settings.role == RoomRole::LobbyOnly && !settings.directory) {
    UnbatchSocket(host->socket);
    enet_host_destroy(host);
    impl_.reset();
    return fail("a lobby without rooms needs a directory of room workers");
  }
  if (!impl_->OpenDirectory(error)) {
    UnbatchSocket(host->socket);
    enet_host_destroy(host);
    impl_.reset();
    return false;
  }
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] {
    // "rooms PORT" in top and /proc: the load tool reads each worker's CPU by this name.
    std::string name = "rooms " + std::to_string(port_);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    impl_->Run(stop_);
    UnbatchSocket(impl_->host->socket);
    enet_host_destroy(impl_->host);
    impl_->host = nullptr;
  });
  return true;
}

void RoomServer::Abandon() {
  if (!running_) return;
  impl_->abandon = true;
  Stop();
}

void RoomServer::Stop() {
  if (!running_) return;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

std::string RoomServer::address() const {
  return host_ + ":" + std::to_string(port_);
}

RoomServerStats RoomServer::stats() const {
  if (!impl_) return {};
  std::lock_guard<std::mutex> l(impl_->statsMu);
  return impl_->st;
}

}  // namespace pelangi::rooms
