// The game: `pelangi [options]`, or `pelangi settings ...` for the stored settings.
#include <cstdio>
#include <string>
#include <vector>

#include "content/scenes.h"
#include "platform/app/app.h"
#include "platform/engine/log.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer_settings.h"
#include "server/rooms/room_server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "settings")
    return pelangi::RunSettingsCommand(std::vector<std::string>(args.begin() + 1, args.end()));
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

  // Online play without a configured server: this game serves the room itself on 127.0.0.1,
  // and a second game on the machine, finding the port taken, joins that one.
  pelangi::rooms::RoomServer localRooms;
  pelangi::Network::SetLocalServerProvider([&localRooms](std::string& address) {
    if (!localRooms.running()) {
      pelangi::rooms::RoomServerSettings s;
      s.host = "127.0.0.1";
      s.port = pelangi::build::kRoomsDefaultPort;
      std::string why;
      if (localRooms.Start(s, &why))
        pelangi::Log::Message("[Network] Room service started in this game on " + localRooms.address());
      else
        pelangi::Log::Message("[Network] Using the room service already on this machine (" + why + ")");
    }
    address = "127.0.0.1:" + std::to_string(pelangi::build::kRoomsDefaultPort);
    return true;
  });
  const int code = pelangi::RunApp(options);
  pelangi::Network::SetLocalServerProvider(nullptr);
  localRooms.Stop();
  return code;
}
