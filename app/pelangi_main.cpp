// The game: `pelangi [options]`, `pelangi settings ...` for the stored settings, or
// `pelangi tool ...` for the designers' tools.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "content/scenes.h"
#include "platform/app/app.h"
#include "platform/engine/log.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer_settings.h"
#include "platform/backend.h"
#include "platform/backend_settings.h"
#include "platform/connect_pass.h"
#include "platform/engine/stored_settings.h"
#include "platform/engine/web.h"
#include "tools/prepare_vehicle.h"
#include "server/backend/backend_server.h"
#include "server/backend/service_log.h"
#include "protocol/connect_token.h"
#include "server/rooms/room_server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "settings")
    return pelangi::RunSettingsCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && args[0] == "tool") {
    pelangi::Log::SetStderr(false);  // the tool prints what it has to say itself
    pelangi::content::RegisterAll();

    const int code = pelangi::RunToolCommand(std::vector<std::string>(args.begin() + 1, args.end()), stdout, stderr);
    pelangi::Engine::Reset();
    return code;
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(pelangi::AppUsage(), stdout);
    return 0;
  }
  pelangi::AppOptions options;
  std::string error;
  if (!pelangi::ParseAppOptions(args, options, error)) {
    std::fprintf(stderr, "pelangi: %s\n%s", error.c_str(), pelangi::AppUsage());
    return 2;
  }
  pelangi::content::RegisterAll();

  // The key the room and account services this game serves for itself share for connect tokens:
  // PELANGI_CONNECT_KEY or its file when set, else one kept for this user beside the game's data
  // (made on first use), so that every game on the machine (which share one room service) shares
  // it too.
  auto localKey = []() -> const std::optional<pelangi::connect::Key>& {
    static const std::optional<pelangi::connect::Key> key = [] {
      std::string why;
      auto k = pelangi::connect::LoadSharedKey("PELANGI_CONNECT_KEY", "PELANGI_CONNECT_KEY_FILE", &why);
      if (!k && why.empty())
        k = pelangi::connect::LoadOrCreateKeyFile(pelangi::backend::DefaultBackendDataDir() + "/connect.key", &why);
      if (!k)
        pelangi::Log::Warning("[Network] No connect key for this game's own services (" + why +
                              "): players join its rooms as guests");
      return k;
    }();
    return key;
  };

  // Online play without a configured server: this game serves the room itself on 127.0.0.1,
  // and a second game on the machine, finding the port taken, joins that one.
  pelangi::rooms::RoomServer localRooms;
  pelangi::Network::SetLocalServerProvider([&localRooms, localKey](std::string& address) {
    if (!localRooms.running()) {
      pelangi::rooms::RoomServerSettings s;
      s.host = "127.0.0.1";
      s.port = pelangi::build::kRoomsDefaultPort;
      s.connectKey = localKey();
      // On loopback only: the bots and tools of this machine come in as guests.
      s.allowGuests = true;
      std::string why;
      if (localRooms.Start(s, &why))
        pelangi::Log::Message("[Network] Room service started in this game on " + localRooms.address());
      else
        pelangi::Log::Message("[Network] Using the room service already on this machine (" + why + ")");
    }
    address = "127.0.0.1:" + std::to_string(pelangi::build::kRoomsDefaultPort);
    return true;
  });
  // The account service likewise, on first use, with its database beside the stored settings.
  // When another game on this machine holds the usual port, this one serves its own folder on
  // a free port rather than borrow another game's data.
  pelangi::backend::BackendServer localBackend;
  pelangi::backend::SetServiceLogSink([](const std::string& line) { pelangi::Log::Message(line); });
  pelangi::backend_client::AccountClient::SetLocalServerProvider([&localBackend, localKey](std::string& url) {
    if (!localBackend.running()) {
      pelangi::backend::BackendSettings s;
      s.host = "127.0.0.1";
      s.port = pelangi::build::kBackendDefaultPort;
      s.connectKey = localKey();
      s.database = pelangi::StoredSettings::DataDir();
      std::string why;
      bool started = localBackend.Start(s, &why);
      if (!started) {
        s.port = 0;
        started = localBackend.Start(s, &why);
      }
      if (!started) {
        pelangi::Log::Error("[Backend] The account service could not start: " + why);
        return false;
      }
      pelangi::Log::Message("[Backend] Account service started in this game on " + localBackend.address());
    }
    url = localBackend.address();
    return true;
  });
  // The pass for the room service comes from the account service that knows its key: the two
  // this game serves, or the two the options name. A room service named without its account
  // service is joined as a guest.
  pelangi::Network::SetConnectPassSource(
      [&options](const std::string& service, std::function<void(pelangi::Network::ConnectPass)> done) {
        using pelangi::backend_client::AccountClient;
        const bool roomsNamed = pelangi::Network::ServerAddressConfigured();
        const bool backendNamed = !options.backend.empty() || std::getenv(pelangi::build::kBackendEnv);
        if (roomsNamed != backendNamed) {
          done({});
          return;
        }
        auto fail = [done](const pelangi::backend_client::AccountError& e) {
          pelangi::Log::Warning("[Network] No connect token: " + e.GenerateErrorReport());
          done({});
        };
        AccountClient::EnsureSession(
            [service, done, fail] {
              AccountClient::RequestConnectToken(
                  service,
                  [done](const pelangi::backend_client::ConnectToken& t) {
                    done(pelangi::ConnectPassFrom(t));
                  },
                  fail);
            },
            fail);
      });
  const int code = pelangi::RunApp(options);
  pelangi::Network::SetConnectPassSource(nullptr);
  pelangi::backend_client::AccountClient::SetLocalServerProvider(nullptr);
  pelangi::Web::CancelAll();
  localBackend.Stop();
  pelangi::backend::SetServiceLogSink(nullptr);
  pelangi::Network::SetLocalServerProvider(nullptr);
  localRooms.Stop();
  return code;
}
