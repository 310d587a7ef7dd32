// The room service's thread: one loop services the ENet host, dispatches what arrived, sends the
// gathered stream relays and runs the periodic work; Start and Stop run it inside any process.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "protocol/defaults.h"
#include "protocol/enet_start.h"
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

namespace {
constexpr double kPassBudgetSeconds = 0.002;  // reading time per pass before the other work
// Below this busy share the relay sends at once; at the upper one it gathers for the longest
// window. In between the window grows with the square of the way there: a little gathering
// already saves most of the datagrams of a busy room, and the long windows are for overload.
constexpr double kLightLoad = 0.20, kHeavyLoad = 0.90;
constexpr double kLoadSampleSeconds = 0.1;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

// The relay's gathering follows the service thread's own CPU time: a datagram costs about the
// same system call whether it carries one record or twenty, so an idle service sends every record
// at once (lowest latency) and a busy one trades a few milliseconds for fewer datagrams. The load
// is smoothed over a few samples so that the window does not swing with every burst.
void RoomServer::Impl::UpdateLoad(double now) {
  if (now < nextLoadSample) return;
  double cpu = ThreadCpuSeconds();
  if (loadSampleAt > 0 && now > loadSampleAt) {
    double busy = std::clamp((cpu - loadSampleCpu) / (now - loadSampleAt), 0.0, 1.0);
    load += (busy - load) * 0.3;
  }
  loadSampleAt = now;
  loadSampleCpu = cpu;
  nextLoadSample = now + kLoadSampleSeconds;
  double f = std::clamp((load - kLightLoad) / (kHeavyLoad - kLightLoad), 0.0, 1.0);
  f *= f;
  if (s.streamFlushMs >= 0) {
    streamWindowMs = s.streamFlushMs;
    pacingMs = s.servicePacingMs;
  } else {
    // Reading less often under load gathers arrivals into bursts (every pass walks all of
    // ENet's peer slots); a record then waits at most a quarter window more.
    streamWindowMs = s.streamWindowMaxMs * f;
    pacingMs = std::min(s.servicePacingMs, streamWindowMs / 4);
  }
  std::lock_guard<std::mutex> l(statsMu);
  st.load = load;
  st.streamWindowMs = streamWindowMs;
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
    UpdateLoad(now);
    bool flushed = false;
    if (now >= nextStreamFlush) {
      flushed = !streamDirty.empty();
      FlushStreams();
      nextStreamFlush = now + streamWindowMs / 1000.0;
    }
    Periodic();
    if (backlog) continue;
    double rest = pacingMs / 1000.0 - (SteadySeconds() - passStart);
    if (rest > 0) {
      if (flushed) enet_host_flush(host);  // what was gathered leaves now, not after the pause
      std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    }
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
    enet_host_destroy(host);
    impl_.reset();
    return fail("a lobby without rooms needs a directory of room workers");
  }
  if (!impl_->OpenDirectory(error)) {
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
