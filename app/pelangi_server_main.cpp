// pelangi-server: the services online play needs, on one machine.
//
//   pelangi-server [--rooms HOST:PORT] [--app-id ID] [--app-version V] [--max-clients N] ...
//                  [--backend HOST:PORT] [--data-dir DIR] [--publish KEY=VALUE] ...
//   pelangi-server --send-message TITLE BODY
//
// With neither --rooms nor --backend both services start on their default addresses; with one
// of them, only that one.
//
// Prints one line per service when it listens, logs refusals and drops with their reason, and
// stops cleanly on SIGINT or SIGTERM.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "protocol/defaults.h"
#include "protocol/wire.h"
#include "server/backend/backend_command.h"
#include "server/rooms/room_server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

const char* kUsage =
    "usage: pelangi-server [options]\n"
    "  --rooms HOST:PORT          room service address (default 127.0.0.1:27700; port 0: any "
    "free)\n"
    "  --app-id ID                application id clients must present (default the build's)\n"
    "  --app-version V            application version clients must present (default the build's)\n"
    "  --max-clients N            connections at once (default 4000)\n"
    "  --max-per-address N        connections from one address at once (default 64)\n"
    "  --hello-seconds N          a connection must say hello within this (default 5)\n"
    "  --max-rooms N              rooms at once (default 10000)\n"
    "  --max-players N            cap of players per room (default 64)\n"
    "  --max-message-bytes N      largest message a client may send (default 65536)\n"
    "  --max-messages-per-second N  per client (default 600)\n"
    "  --max-buffered N           buffered calls and objects per room (default 10000)\n"
    "  --max-buffered-bytes N     bytes those may hold per room (default 4194304)\n"
    "  --max-buffered-bytes-per-player N  and per sending player (default 1048576)\n"
    "  --max-properties-bytes N   room or player properties, each (default 16384)\n"
    "  --max-nickname N           nickname length in bytes (default 32)\n"
    "  --max-room-name N          room name length in bytes (default 64)\n"
    "  --stream-window-ms X       longest time stream relays are gathered per client as the load\n"
    "                             rises (default 50; 0: always send at once)\n"
    "  --stream-flush-ms X        a fixed gathering time instead (0: after every pass)\n"
    "  --pacing-ms X              longest pause between socket passes under load (default 4)\n";

bool ToSize(const std::string& s, size_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pelangi;
  std::vector<std::string> args(argv + 1, argv + argc);
  backend::BackendCommand backendCmd;
  std::string backendError;
  if (!backend::ExtractBackendOptions(args, backendCmd, &backendError)) {
    std::fprintf(stderr, "pelangi-server: %s\n%s%s", backendError.c_str(), kUsage,
                 backend::kBackendUsage);
    return 2;
  }
  if (backendCmd.sendMessage) {
    bool reached = false;
    return backend::SendToRunningService(backendCmd, &reached);
  }
  bool roomsRequested = false;
  rooms::RoomServerSettings rs;
  std::string roomsAddress = build::kRoomsDefaultAddress;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(backend::kBackendUsage, stdout);
      return 0;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "pelangi-server: %s needs a value (or is unknown)\n%s", a.c_str(),
                   kUsage);
      return 2;
    }
    const std::string& v = args[++i];
    size_t n = 0;
    auto number = [&](auto& field) {
      if (!ToSize(v, n)) {
        std::fprintf(stderr, "pelangi-server: %s needs a positive whole number, not '%s'\n",
                     a.c_str(), v.c_str());
        return false;
      }
      field = static_cast<std::remove_reference_t<decltype(field)>>(n);
      return true;
    };
    bool ok = true;
    if (a == "--rooms")
      roomsAddress = v, roomsRequested = true;
    else if (a == "--app-id")
      rs.appId = v;
    else if (a == "--app-version")
      rs.appVersion = v;
    else if (a == "--max-clients")
      ok = number(rs.maxClients);
    else if (a == "--max-rooms")
      ok = number(rs.maxRooms);
    else if (a == "--max-players")
      ok = number(rs.maxPlayersPerRoom);
    else if (a == "--max-message-bytes")
      ok = number(rs.maxMessageBytes);
    else if (a == "--max-messages-per-second")
      ok = number(rs.maxMessagesPerSecond);
    else if (a == "--max-buffered")
      ok = number(rs.maxBufferedPerRoom);
    else if (a == "--max-buffered-bytes")
      ok = number(rs.maxBufferedBytesPerRoom);
    else if (a == "--max-buffered-bytes-per-player")
      ok = number(rs.maxBufferedBytesPerSender);
    else if (a == "--max-per-address")
      ok = number(rs.maxClientsPerAddress);
    else if (a == "--hello-seconds")
      ok = number(rs.helloDeadlineSeconds);
    else if (a == "--max-properties-bytes")
      ok = number(rs.maxPropertiesBytes);
    else if (a == "--max-nickname")
      ok = number(rs.maxNicknameLength);
    else if (a == "--max-room-name")
      ok = number(rs.maxRoomNameLength);
    else if (a == "--stream-flush-ms" || a == "--pacing-ms" || a == "--stream-window-ms") {
      double x = -1;
      auto r = std::from_chars(v.data(), v.data() + v.size(), x);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || x < 0 || x > 1000) {
        std::fprintf(stderr, "pelangi-server: %s needs milliseconds from 0 to 1000, not '%s'\n",
                     a.c_str(), v.c_str());
        return 2;
      }
      (a == "--pacing-ms"          ? rs.servicePacingMs
       : a == "--stream-window-ms" ? rs.streamWindowMaxMs
                                   : rs.streamFlushMs) = x;
    } else {
      std::fprintf(stderr, "pelangi-server: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
    if (!ok) return 2;
  }
  if (!wire::ParseHostPort(roomsAddress, rs.host, rs.port, true)) {
    std::fprintf(stderr,
                 "pelangi-server: --rooms needs HOST:PORT such as 127.0.0.1:27700, not '%s'\n",
                 roomsAddress.c_str());
    return 2;
  }

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  const bool runRooms = roomsRequested || !backendCmd.requested;
  const bool runBackend = backendCmd.requested || !roomsRequested;
  if (runBackend && !backendCmd.publish.empty()) {
    // Values to publish go to the service already running at the address, when there is one.
    bool reached = false;
    const int code = backend::SendToRunningService(backendCmd, &reached);
    if (reached) return code;
  }

  rooms::RoomServer roomServer;
  std::string error;
  if (runRooms) {
    if (!roomServer.Start(rs, &error)) {
      std::fprintf(stderr, "pelangi-server: room service: %s\n", error.c_str());
      return 1;
    }
    std::printf("pelangi-server: room service listening on %s\n", roomServer.address().c_str());
    std::fflush(stdout);
  }
  backend::BackendServer backendServer;
  if (runBackend && !backend::StartBackend(backendServer, backendCmd, &error)) {
    std::fprintf(stderr, "pelangi-server: account service: %s\n", error.c_str());
    return 1;
  }

  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::printf("pelangi-server: stopping\n");
  std::fflush(stdout);
  backendServer.Stop();
  if (!runRooms) return 0;
  roomServer.Stop();
  auto st = roomServer.stats();
  Log::Message("[rooms] stopped after " + std::to_string(st.messagesIn) + " messages in, " +
               std::to_string(st.refused) + " refused, " + std::to_string(st.dropped) +
               " clients dropped");
  return 0;
}
