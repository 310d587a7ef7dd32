// The account service: logins by device, accounts and display names, statistics, remote
// configuration, push messages by long-poll, and the house-ad pictures, over HTTP(S) with JSON
// bodies. The contract is API.md beside this file.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/connect_token.h"
#include "server/backend/storage.h"

namespace pelangi::backend {

struct BackendSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 27780;      // 0: any free port (see port())
  std::string database;       // a data folder (SQLite, backend.db) or a postgresql:// URL
  std::vector<std::string> titleIds;  // titles that may log in; empty: the build's
  std::string tlsCert, tlsKey;        // both set: HTTPS only
  int64_t ticketLifetimeMs = 24ll * 3600 * 1000;
  size_t maxRequestBytes = 16 * 1024;
  int requestsPerMinutePerAddress = 600;  // 0: no limit
  int requestsPerMinutePerDevice = 120;   // logins by device id, other calls by account; 0: none
  int threads = 64;                       // requests served at once (long-polls included)
  float longPollMaxSeconds = 25.f;
  std::string houseAdFile;  // PNG served at /ads.png; empty: <data folder>/ads.png, else drawn
  std::function<int64_t()> clockMs;  // ms since the epoch; empty: the system clock

  // Against floods and slow clients (the front in http_edge.h), and for the admin calls.
  int newAccountsPerHourPerAddress = 30;  // accounts created by logins from one address; 0: no limit
  int connectionsPerAddress = 64;         // open at once from one address; 0: no cap
  int headTimeoutMs = 5000;               // from a request's first byte to its last header
  int bodyTimeoutMs = 10000;              // from the end of the head to the end of the body
  int idleTimeoutMs = 5000;               // a kept-alive connection waiting for its next request
  int maxStatisticsPerAccount = 300;      // distinct statistic names an account keeps
  // The admin calls' token: this value, else $PELANGI_ADMIN_TOKEN, else the first line of
  // adminTokenFile, else (SQLite) <data folder>/admin-token, created on first start. Without
  // any (PostgreSQL and nothing set) the admin calls are closed.
  std::string adminToken;
  std::string adminTokenFile;
  // Connect tokens for the room service (/client/connect-token), sealed with the key the two
  // services share. None: the call answers 503.
  std::optional<connect::Key> connectKey;
  int64_t connectTokenLifetimeMs = connect::kDefaultLifetimeMs;
};

// The file of the admin token in a data folder ("admin-token"), and the token a command line
// tool should send: $PELANGI_ADMIN_TOKEN, else the first line of tokenFile, else that of the data
// folder's file; empty when there is none (why in *error).
std::string AdminTokenPath(const std::string& dataDir);
std::string ClientAdminToken(const std::string& tokenFile, const std::string& dataDir, std::string* error);

class BackendServer {
 public:
  BackendServer();
  ~BackendServer();  // stops
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;

  bool Start(const BackendSettings& settings, std::string* error);  // listening when true
  void Stop();
  bool running() const;
  uint16_t port() const;
  std::string address() const;  // "http://127.0.0.1:27780" (https with TLS)
  Storage* storage();

  // What the admin endpoints do, for the command line and tests.
  bool Publish(const std::string& titleId, const std::string& key, const std::string& value, std::string* error);
  std::optional<int64_t> SendMessage(const std::string& titleId, const std::string& from, const std::string& body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The data folder rule of the game: $PELANGI_DATA_DIR, else $XDG_DATA_HOME/pelangi, else
// ~/.local/share/pelangi.
std::string DefaultBackendDataDir();

// A PNG banner drawn in code, for when no house-ad picture is configured.
std::string DrawnHouseAd(int width, int height);

}  // namespace pelangi::backend
