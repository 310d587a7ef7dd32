// pelangi-server: the services online play needs, on one machine.
//
//   pelangi-server [--rooms HOST:PORT] [--app-id ID] [--app-version V] [--max-clients N] ...
//                  [--backend HOST:PORT] [--data-dir DIR] [--publish KEY=VALUE] ...
//   pelangi-server --send-message TITLE BODY
//   pelangi-server --lobby-only --rooms HOST:PORT --directory redis://HOST:PORT
//   pelangi-server --rooms-only --rooms HOST:PORT --directory redis://HOST:PORT [--workers N]
//
// Rooms spread over workers: --workers N runs N room workers in this process behind its lobby
// (an in-process directory unless --directory names a shared one); --lobby-only and --rooms-only
// run the two roles as separate processes, on separate machines, meeting in a Redis directory.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "protocol/connect_token.h"
#include "protocol/defaults.h"
#include "protocol/wire.h"
#include "server/backend/backend_command.h"
#include "server/directory/directory.h"
#include "server/rooms/room_server.h"

namespace {

// A type the language lets a signal handler write. The handler does nothing else, and the waiting
// loop in main looks at the flag every 50 ms.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

// Default numbers are spelled out in this text and not taken from the settings, so a change to one
// in RoomServerSettings or the build's defaults must be repeated here.
const char* kUsage =
    "usage: pelangi-server [options]\n"
    "  --rooms HOST:PORT          room service address (default 127.0.0.1:27700; port 0: any "
    "free)\n"
    "  --app-id ID                application id clients must present (default the build's)\n"
    "  --app-version V            application version clients must present (default the build's)\n"
    "  --max-clients N            players at once, counted from their hello (default 4000)\n"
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
    "  what one player or address may hold (so that nobody crowds out the others):\n"
    "  --max-player-ttl-ms N      longest time-to-live a room may give inactive players\n"
    "                             (default 300000)\n"
    "  --max-rooms-per-player N   rooms a connection made that still exist (default 8)\n"
    "  --max-rooms-per-address N  the same for one source address (default 64)\n"
    "  --max-inactive-per-player N  inactive seats a connection keeps (default 4)\n"
    "  --max-inactive-per-address N  the same for one source address (default 64)\n"
    "  --max-kept-bytes N         buffered calls, objects and properties over every room\n"
    "                             (default 268435456)\n"
    "  --max-listed-bytes N       a room's properties shown in the lobby (default 1024)\n"
    "  --list-page-bytes N        room lists go in messages of at most this (default 61440)\n"
    "  --max-chat-bytes N         each text of a chat line (default 1024)\n"
    "  --chat-lines-per-second X  per player, after a burst of --chat-burst (default 1, 10)\n"
    "  --chat-burst N\n"
    "  --max-waiting N            connections waiting for their hello at once (default 256)\n"
    "  --max-waiting-per-address N  the same from one address (default 64)\n"
    "  --password-lock-after N    wrong room passwords from one address before it is locked\n"
    "                             out of that room (default 20)\n"
    "  --password-lock-seconds N  for this long (default 600)\n"
    "  --stream-window-ms X       longest time stream relays are gathered per client as the load\n"
    "                             rises (default 50; 0: always send at once)\n"
    "  --stream-delay-target-ms X  the relay delay the gathering keeps under while it widens\n"
    "                             (default 10, spent as the core fills)\n"
    "  --stream-flush-ms X        a fixed gathering time instead (0: after every pass)\n"
    "  --pacing-ms X              longest pause between socket passes under load (default 4)\n"
    "  --workers N                room workers in this process, on the ports after --rooms'\n"
    "                             (default 1: lobby and rooms on one port)\n"
    "  --lobby-only               connect players and list rooms; rooms live on workers\n"
    "  --rooms-only               host rooms only, as workers of a lobby elsewhere\n"
    "  --directory URL            where lobby and workers meet: redis://HOST:PORT\n"
    "                             (default: in-process, for one pelangi-server)\n"
    "  --public-host HOST         the address players are told to connect to for the rooms\n"
    "                             of this process (default the --rooms host)\n"
    "  --heartbeat-expiry S       a silent worker leaves the directory after S (default 3)\n"
    "  --allow-guests             admit players without a connect token, under their own\n"
    "                             nickname, marked as guests (tests, bots on a private server)\n"
    "  --service-name NAME        the room service connect tokens must name (default the\n"
    "                             lobby's HOST:PORT as players dial it)\n"
    "  The key the room and account services share for connect tokens: PELANGI_CONNECT_KEY\n"
    "  (64 hex digits) or PELANGI_CONNECT_KEY_FILE (a file only this user can read). Unset,\n"
    "  the two services of one process share a key made at start.\n";

// Accepts only a whole text of digits above zero. "12k" is refused because parsing stops before
// the k, a number too large for size_t gives an error code, and an empty text or a minus sign
// doesn't parse. Options for which 0 has a meaning therefore can't go through here.
bool ToSize(const std::string& s, size_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && out > 0;
}

}  // namespace

// Works in stages: read the options, check how they combine, settle the directory and the key,
// start the servers, wait for a signal, stop. Exit status 2 stands for a bad option or setup, and
// 1 for a service that could not start. Checks on the options come before the first server starts,
// so a bad command line opens no port.
int main(int argc, char** argv) {
  using namespace pelangi;
  std::vector<std::string> args(argv + 1, argv + argc);
  backend::BackendCommand backendCmd;
  std::string backendError;
  // Has to run before the loop below and take the account service's options out of args, since
  // that loop refuses any name it doesn't know, --backend and --publish among them.
  if (!backend::ExtractBackendOptions(args, backendCmd, &backendError)) {
    std::fprintf(stderr, "pelangi-server: %s\n%s%s", backendError.c_str(), kUsage,
                 backend::kBackendUsage);
    return 2;
  }
  // Here the program acts as a client of a service that is already running: it sends the message
  // and exits with the result, without reading the room options or starting a server.
  if (backendCmd.sendMessage) {
    bool reached = false;
    return backend::SendToRunningService(backendCmd, &reached);
  }
  // Set by --rooms, --directory, --lobby-only and --rooms-only, but not by the limits. So
  // --backend with only --max-rooms 5 added still runs the account service alone.
  bool roomsRequested = false;
  rooms::RoomServerSettings rs;
  std::string roomsAddress = build::kRoomsDefaultAddress;
  std::string directoryUrl, publicHost;
  size_t workers = 1;
  bool lobbyOnly = false, roomsOnly = false;
  // Options without a value are dealt with first and continue to the next argument. Whatever
  // passes them takes the following argument as its value, even one that begins with dashes.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(backend::kBackendUsage, stdout);
      return 0;
    }
    if (a == "--allow-guests") {
      rs.allowGuests = true;
      continue;
    }
    if (a == "--lobby-only" || a == "--rooms-only") {
      (a == "--lobby-only" ? lobbyOnly : roomsOnly) = true;
      roomsRequested = true;
      continue;
    }
    // The name hasn't been looked up yet at this point, so a last argument may be an option
    // lacking its value or no option at all, and the message allows for both.
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "pelangi-server: %s needs a value (or is unknown)\n%s", a.c_str(),
                   kUsage);
      return 2;
    }
    const std::string& v = args[++i];
    size_t n = 0;
    // Takes a setting of any numeric type and converts the parsed size_t to it, which lets integer
    // and floating-point settings share one path. It prints its own message and leaves the setting
    // alone when the text is refused.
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
    else if (a == "--max-player-ttl-ms")
      ok = number(rs.maxPlayerTtlMs);
    else if (a == "--max-rooms-per-player")
      ok = number(rs.maxRoomsPerPlayer);
    else if (a == "--max-rooms-per-address")
      ok = number(rs.maxRoomsPerAddress);
    else if (a == "--max-inactive-per-player")
      ok = number(rs.maxInactiveSeatsPerPlayer);
    else if (a == "--max-inactive-per-address")
      ok = number(rs.maxInactiveSeatsPerAddress);
    else if (a == "--max-kept-bytes")
      ok = number(rs.maxKeptBytes);
    else if (a == "--max-listed-bytes")
      ok = number(rs.maxListedPropertiesBytes);
    else if (a == "--list-page-bytes")
      ok = number(rs.listPageBytes);
    else if (a == "--max-chat-bytes")
      ok = number(rs.maxChatBytes);
    else if (a == "--chat-lines-per-second")
      ok = number(rs.chatLinesPerSecond);
    else if (a == "--chat-burst")
      ok = number(rs.chatBurst);
    else if (a == "--max-waiting")
      ok = number(rs.maxWaitingClients);
    else if (a == "--max-waiting-per-address")
      ok = number(rs.maxWaitingPerAddress);
    else if (a == "--password-lock-after")
      ok = number(rs.passwordLockAfter);
    else if (a == "--password-lock-seconds")
      ok = number(rs.passwordLockSeconds);
    else if (a == "--workers")
      ok = number(workers) && workers <= 64;
    else if (a == "--directory")
      directoryUrl = v, roomsRequested = true;
    else if (a == "--public-host")
      publicHost = v;
    else if (a == "--service-name")
      rs.serviceName = v;
    else if (a == "--heartbeat-expiry") {
      ok = number(rs.heartbeatExpirySeconds);
      // Keeps at least three heartbeats within the expiry time, so one late beat doesn't make a
      // worker look gone. An expiry of 3 or more gives one beat a second, and an expiry of 2 gives
      // one about every 0.67 s.
      rs.heartbeatSeconds = std::min(1.0, rs.heartbeatExpirySeconds / 3);
    }
    else if (a == "--stream-flush-ms" || a == "--pacing-ms" || a == "--stream-window-ms" ||
             a == "--stream-delay-target-ms") {
      // Parsed apart from number() because these times may be 0 or a fraction such as 2.5, both of
      // which ToSize refuses. The conditional chain below picks the setting to write, and its last
      // arm stands for --stream-flush-ms.
      double x = -1;
      auto r = std::from_chars(v.data(), v.data() + v.size(), x);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || x < 0 || x > 1000) {
        std::fprintf(stderr, "pelangi-server: %s needs milliseconds from 0 to 1000, not '%s'\n",
                     a.c_str(), v.c_str());
        return 2;
      }
      (a == "--pacing-ms"                 ? rs.servicePacingMs
       : a == "--stream-window-ms"        ? rs.streamWindowMaxMs
       : a == "--stream-delay-target-ms" ? rs.streamDelayTargetMs
                                          : rs.streamFlushMs) = x;
    } else {
      std::fprintf(stderr, "pelangi-server: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
    if (!ok) return 2;
  }
  // Done after the loop, so the default address takes the same path as a given one and the last
  // --rooms wins. It fills rs.host and rs.port, which the checks and port sums below rely on.
  if (!wire::ParseHostPort(roomsAddress, rs.host, rs.port, true)) {
    std::fprintf(stderr,
                 "pelangi-server: --rooms needs HOST:PORT such as 127.0.0.1:27700, not '%s'\n",
                 roomsAddress.c_str());
    return 2;
  }
  if (lobbyOnly && roomsOnly) {
    std::fprintf(stderr, "pelangi-server: --lobby-only and --rooms-only exclude each other\n");
    return 2;
  }
  // A lobby alone hosts no rooms, and an in-process directory can't be seen by workers in other
  // processes, so a shared one has to be named.
  if (lobbyOnly && directoryUrl.empty()) {
    std::fprintf(stderr,
                 "pelangi-server: --lobby-only needs --directory redis://HOST:PORT, where its "
                 "room workers are listed\n");
    return 2;
  }
  if (roomsOnly && directoryUrl.empty()) {
    std::fprintf(stderr,
                 "pelangi-server: --rooms-only needs --directory redis://HOST:PORT, where its "
                 "lobby finds it\n");
    return 2;
  }
  // True when lobby and rooms are separate servers. A plain start gives false and one server
  // holding both roles, while --workers 2 gives true, with a lobby and two workers.
  const bool split = lobbyOnly || roomsOnly || workers > 1;
  if (split && publicHost.empty() && (rs.host == "0.0.0.0" || rs.host == "::")) {
    std::fprintf(stderr,
                 "pelangi-server: listening on %s, players must be told where to connect: add "
                 "--public-host with this machine's address\n",
                 rs.host.c_str());
    return 2;
  }
  // Stays null for a single server without --directory. Otherwise it is shared, so the lobby and
  // the workers of this process meet in the same directory.
  std::shared_ptr<rooms::DirectoryHub> hub;
  if (!directoryUrl.empty()) {
    std::string why;
    hub = rooms::MakeRedisDirectory(directoryUrl, &why);
    if (!hub) {
      std::fprintf(stderr, "pelangi-server: %s\n", why.c_str());
      return 2;
    }
  } else if (workers > 1) {
    hub = rooms::MakeInProcessDirectory();
  }

  // Zeroing the struct leaves the flags and the signal mask empty. The handlers go in before any
  // server starts, so a signal during startup is remembered and ends the waiting loop at once.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  // Together these two lines give: neither service asked for, both run; one asked for, only that
  // one; both asked for, both.
  const bool runRooms = roomsRequested || !backendCmd.requested;
  const bool runBackend = backendCmd.requested || !roomsRequested;
  {
    // The connect key: from the environment or its file (never the command line, never
    // logged); unset, the services of this process share one made now.
    std::string why;
    // There are three outcomes. A key is found; none is set, which leaves why empty; or one is set
    // but can't be used, which fills why. The last ends the program, so that a mistyped key isn't
    // silently replaced by a random one.
    std::optional<connect::Key> key =
        connect::LoadSharedKey("PELANGI_CONNECT_KEY", "PELANGI_CONNECT_KEY_FILE", &why);
    if (!key && !why.empty()) {
      std::fprintf(stderr, "pelangi-server: %s\n", why.c_str());
      return 2;
    }
    // A made-up key helps only when both services run here, since a service in another process
    // could not know it. A room service alone therefore stays without a key.
    if (!key && runRooms && runBackend) key = connect::RandomKey();
    // Only a warning: the service still starts, and the line tells the operator why players are
    // being turned away.
    if (!key && runRooms && !rs.allowGuests)
      std::fprintf(stderr,
                   "pelangi-server: no connect key (PELANGI_CONNECT_KEY or "
                   "PELANGI_CONNECT_KEY_FILE) and no --allow-guests: nobody can join\n");
    // Both services get the same value, which may be empty. It is set before the servers start
    // because each of them takes a copy of rs.
    rs.connectKey = key;
    backendCmd.settings.connectKey = key;
  }
  if (runBackend && !backendCmd.publish.empty()) {
    // Values to publish go to the service already running at the address, when there is one.
    bool reached = false;
    // The result counts only if a service answered. If none did, the program goes on to start one
    // here, and backendCmd still carries the values to publish.
    const int code = backend::SendToRunningService(backendCmd, &reached);
    if (reached) return code;
  }

  // The servers of this process: a lobby (alone, or with the rooms) and the room workers.
  std::vector<std::unique_ptr<rooms::RoomServer>> servers;
  std::string error;
  if (runRooms) {
    const bool lobbyHere = !roomsOnly;
    // Starts one server and keeps it in servers. It reads rs at the moment it is called, so a
    // change made to rs between two calls reaches the later server only. The service name worked
    // out below depends on this.
    auto start = [&](rooms::RoomRole role, uint16_t port, const char* what) {
      // A copy, so that role, port and directory set for one server don't carry over to the next.
      rooms::RoomServerSettings one = rs;
      one.role = role;
      one.port = port;
      // A server that holds both roles gets no directory, as there is no separate worker to find.
      one.directory = split ? hub : nullptr;
      one.publicHost = publicHost;
      auto srv = std::make_unique<rooms::RoomServer>();
      if (!srv->Start(one, &error)) {
        std::fprintf(stderr, "pelangi-server: room service: %s\n", error.c_str());
        return false;
      }
      std::printf("pelangi-server: %s listening on %s\n", what, srv->address().c_str());
      // Makes the line appear at once for a script that reads the output through a pipe and waits
      // for the service.
      std::fflush(stdout);
      // Only a server that started is kept, so the stopping loop at the end deals with running
      // servers alone.
      servers.push_back(std::move(srv));
      return true;
    };
    if (!split) {
      if (!start(rooms::RoomRole::LobbyAndRooms, rs.port, "room service")) return 1;
    } else {
      // The lobby goes first for two reasons. The service name is built from
      // servers.back()->port(), which must be the lobby's port, the one it really got if 0 was
      // asked for. And the reversed stopping order below relies on the lobby being at the front.
      if (lobbyHere && !start(rooms::RoomRole::LobbyOnly, rs.port, "room service lobby")) return 1;
      // One token admits a player to the lobby and every worker it sends them to.
      if (lobbyHere && rs.serviceName.empty())
        rs.serviceName = (publicHost.empty() ? rs.host : publicHost) + ":" +
                         std::to_string(servers.back()->port());
      if (!lobbyOnly) {
        // With a lobby here the workers take the ports after it: for port 27700 and three workers,
        // the lobby has 27700 and the workers 27701 to 27703. With --rooms-only there is no lobby
        // to step over, so the first worker takes 27700 itself. Port 0 is passed on unchanged.
        uint16_t first = roomsOnly ? rs.port : uint16_t(rs.port == 0 ? 0 : rs.port + 1);
        for (size_t k = 0; k < workers; ++k) {
          // For port 0 each worker asks for 0 as well, since counting up from it would give 1, 2
          // and so on instead of free ports.
          uint16_t port = first == 0 ? 0 : uint16_t(first + k);
          // One worker that can't start ends the whole program with status 1, so it doesn't run on
          // with fewer workers than were asked for.
          if (!start(rooms::RoomRole::RoomsOnly, port, "room worker")) return 1;
        }
      }
    }
  }
  backend::BackendServer backendServer;
  // Started after the room servers, so a failure here also takes them down: returning from main
  // destroys the servers vector.
  if (runBackend && !backend::StartBackend(backendServer, backendCmd, &error)) {
    std::fprintf(stderr, "pelangi-server: account service: %s\n", error.c_str());
    return 1;
  }

  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::printf("pelangi-server: stopping\n");
  std::fflush(stdout);
  // Called whether or not the account service was started in this run.
  backendServer.Stop();
  // Without rooms there are no counts to add up, so the closing log line is left out.
  if (!runRooms) return 0;
  rooms::RoomServerStats total;
  // The lobby was put in first, so going backwards reaches it last, after the workers it sends
  // players to have stopped.
  for (auto it = servers.rbegin(); it != servers.rend(); ++it) {  // workers first, lobby last
    (*it)->Stop();
    // Read after Stop, so that what a server still handled while stopping is in its counts.
    auto st = (*it)->stats();
    total.messagesIn += st.messagesIn, total.refused += st.refused, total.dropped += st.dropped;
  }
  Log::Message("[rooms] stopped after " + std::to_string(total.messagesIn) + " messages in, " +
               std::to_string(total.refused) + " refused, " + std::to_string(total.dropped) +
               " clients dropped");
  return 0;
}
