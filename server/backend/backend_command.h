// The account service's part of the pelangi-server command line.
//
//   --backend HOST:PORT     serve the account service there (default 127.0.0.1:27780)
//   --data-dir DIR          folder of backend.db (default: the game's data folder rule)
//   --database URL          postgresql://... instead of SQLite in the data folder
//   --title-id ID           a title that may log in (repeatable; default the build's)
//   --tls-cert FILE --tls-key FILE   HTTPS instead of HTTP
//   --publish KEY=VALUE     publish a remote-configuration value (repeatable; to the service
//                           already running at the address, else at start)
//   --send-message TITLE BODY   push a message through the running service, then exit
//   --requests-per-minute-per-address N / --requests-per-minute-per-device N   (0: no limit)
//   --new-accounts-per-hour-per-address N / --connections-per-address N         (0: no limit)
//   --admin-token-file FILE the admin token (else $PELANGI_ADMIN_TOKEN, else DIR/admin-token)
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "server/backend/backend_server.h"

namespace pelangi::backend {

struct BackendCommand {
  bool requested = false;  // --backend (or another account-service option) was given
  BackendSettings settings;
  std::vector<std::pair<std::string, std::string>> publish;
  bool sendMessage = false;
  std::string messageTitle, messageBody;
  std::string dataDir;  // the data folder (for its admin-token file), also with --database
};

extern const char* kBackendUsage;

// Takes the account-service options out of args (the rest is left for the room service).
// False with *error on a malformed option.
bool ExtractBackendOptions(std::vector<std::string>& args, BackendCommand& out, std::string* error);

// --send-message and --publish to a running service: 0 when it answered, else prints why.
int SendToRunningService(const BackendCommand& cmd, bool* reached);

// Starts the service, publishing the command's values into it; prints its listening line.
bool StartBackend(BackendServer& server, const BackendCommand& cmd, std::string* error);

}  // namespace pelangi::backend
