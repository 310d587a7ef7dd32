#include "server/backend/backend_command.h"

#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/backend_settings.h"

namespace pelangi::backend {

const char* kBackendUsage =
    "  --backend HOST:PORT        account service address (default 127.0.0.1:27780; port 0: any free)\n"
    "  --data-dir DIR             folder of the account database backend.db (default the game's data folder)\n"
    "  --database URL             postgresql://USER@HOST:PORT/DB instead of SQLite in the data folder\n"
    "  --title-id ID              a title that may log in (repeatable; default the build's)\n"
    "  --tls-cert FILE, --tls-key FILE  serve HTTPS with this certificate and key\n"
    "  --publish KEY=VALUE        publish a remote-configuration value (to the running service, else at start)\n"
    "  --send-message TITLE BODY  push a message to every player of TITLE through the running service\n"
    "  --requests-per-minute-per-address N  (default 600; 0: no limit)\n"
    "  --requests-per-minute-per-device N   (default 120; 0: no limit)\n"
    "  --new-accounts-per-hour-per-address N  accounts new logins may create (default 30; 0: no limit)\n"
    "  --connections-per-address N          open at once from one address (default 64; 0: no cap)\n"
    "  --admin-token-file FILE    the admin calls' token (else $PELANGI_ADMIN_TOKEN, else DIR/admin-token,\n"
    "                             made on first start); --publish and --send-message send it\n";

namespace {

bool ParseAddress(const std::string& v, std::string& host, uint16_t& port) {
  const size_t colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  unsigned p = 0;
  auto r = std::from_chars(v.data() + colon + 1, v.data() + v.size(), p);
  // The end pointer must reach the end of the text, which refuses "80x"; an empty port fails in
  // from_chars itself.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || p > 65535) return false;
  host = v.substr(0, colon);
  port = uint16_t(p);
  return true;
}

std::string AdminUrl(const BackendCommand& cmd) {
  const auto& s = cmd.settings;
  const std::string host = s.host == "0.0.0.0" ? "127.0.0.1" : s.host;
  return std::string(s.tlsCert.empty() ? "http://" : "https://") + host + ":" + std::to_string(s.port);
}

}  // namespace

bool ExtractBackendOptions(std::vector<std::string>& args, BackendCommand& out, std::string* error) {
  std::vector<std::string> rest;
  out.settings.host = build::kBackendDefaultHost;
  out.settings.port = build::kBackendDefaultPort;
  std::string dataDir, database;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return *error = a + " needs a value", false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--backend") {
      if (!value(v)) return false;
      if (!ParseAddress(v, out.settings.host, out.settings.port))
        return *error = "--backend needs HOST:PORT such as 127.0.0.1:27780, not '" + v + "'", false;
      out.requested = true;
    } else if (a == "--data-dir") {
      if (!value(dataDir)) return false;
      out.requested = true;
    } else if (a == "--database") {
      if (!value(database)) return false;
      if (database.rfind("postgresql://", 0) != 0 && database.rfind("postgres://", 0) != 0)
        return *error = "--database needs a postgresql:// URL", false;
      out.requested = true;
    } else if (a == "--title-id") {
      if (!value(v)) return false;
      out.settings.titleIds.push_back(v);
    } else if (a == "--tls-cert" || a == "--tls-key") {
      if (!value(a == "--tls-cert" ? out.settings.tlsCert : out.settings.tlsKey)) return false;
    } else if (a == "--publish") {
      if (!value(v)) return false;
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return *error = "--publish needs KEY=VALUE, not '" + v + "'", false;
      out.publish.emplace_back(v.substr(0, eq), v.substr(eq + 1));
      out.requested = true;
    } else if (a == "--send-message") {
      if (i + 2 >= args.size()) return *error = "--send-message needs TITLE and BODY", false;
      out.sendMessage = true;
      out.messageTitle = args[++i];
      out.messageBody = args[++i];
    } else if (a == "--requests-per-minute-per-address" || a == "--requests-per-minute-per-device") {
      if (!value(v)) return false;
      int n = -1;
      auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0)
        return *error = a + " needs a whole number, 0 or more, not '" + v + "'", false;
      (a == "--requests-per-minute-per-address" ? out.settings.requestsPerMinutePerAddress
                                                : out.settings.requestsPerMinutePerDevice) = n;
    } else if (a == "--new-accounts-per-hour-per-address" || a == "--connections-per-address") {
      if (!value(v)) return false;
      int n = -1;
      auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0)
        return *error = a + " needs a whole number, 0 or more, not '" + v + "'", false;
      (a == "--connections-per-address" ? out.settings.connectionsPerAddress
                                        : out.settings.newAccountsPerHourPerAddress) = n;
    } else if (a == "--admin-token-file") {
      if (!value(out.settings.adminTokenFile)) return false;
    } else {
      rest.push_back(a);
    }
  }
  out.dataDir = !dataDir.empty() ? dataDir : DefaultBackendDataDir();
  out.settings.database = !database.empty() ? database : !dataDir.empty() ? dataDir : DefaultBackendDataDir();
  args = std::move(rest);
  return true;
}

int SendToRunningService(const BackendCommand& cmd, bool* reached) {
  using json = nlohmann::json;
  *reached = false;
  httplib::Client cli(AdminUrl(cmd));
  cli.set_connection_timeout(3, 0);
  cli.set_read_timeout(10, 0);
  if (!cmd.settings.tlsCert.empty()) cli.set_ca_cert_path(cmd.settings.tlsCert);
  const std::string title = cmd.settings.titleIds.empty() ? std::string(build::kTitleId) : cmd.settings.titleIds[0];
  // The admin token, as the service finds it: never from the command line, where any user of the
  // machine could read it.
  std::string tokenWhy;
  const std::string token = !cmd.settings.adminToken.empty()
                                ? cmd.settings.adminToken
                                : ClientAdminToken(cmd.settings.adminTokenFile, cmd.dataDir, &tokenWhy);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto post = [&](const char* path, const json& body, std::string& why) {
    auto res = cli.Post(path, headers, body.dump(), "application/json");
    if (!res) return why = httplib::to_string(res.error()), false;
    *reached = true;
    if (res->status != 200) {
      json j = json::parse(res->body, nullptr, false);
      why = j.is_object() && j.contains("message") && j["message"].is_string() ? j["message"].get<std::string>()
                                                                               : "HTTP " + std::to_string(res->status);
      if (res->status == 403 && token.empty() && !tokenWhy.empty()) why += " (" + tokenWhy + ")";
      return false;
    }
    return true;
  };
  std::string why;
  for (const auto& [key, value] : cmd.publish) {
    if (!post("/admin/publish", json{{"titleId", title}, {"key", key}, {"value", value}}, why)) {
      if (*reached) std::fprintf(stderr, "pelangi-server: publishing %s was refused: %s\n", key.c_str(), why.c_str());
      return 1;
    }
    std::printf("pelangi-server: published %s=%s at %s\n", key.c_str(), value.c_str(), AdminUrl(cmd).c_str());
  }
  if (cmd.sendMessage) {
    if (!post("/admin/send-message", json{{"titleId", cmd.messageTitle}, {"body", cmd.messageBody}}, why)) {
      if (*reached) std::fprintf(stderr, "pelangi-server: the message was refused: %s\n", why.c_str());
      else
        std::fprintf(stderr, "pelangi-server: no account service answers at %s; start the game or pelangi-server first\n",
                     AdminUrl(cmd).c_str());
      return 1;
    }
    std::printf("pelangi-server: message sent to title %s\n", cmd.messageTitle.c_str());
  }
  std::fflush(stdout);
  return 0;
}

bool StartBackend(BackendServer& server, const BackendCommand& cmd, std::string* error) {
  if (!server.Start(cmd.settings, error)) return false;
  const std::string title = cmd.settings.titleIds.empty() ? std::string(build::kTitleId) : cmd.settings.titleIds[0];
  // Publishing needs a running server, so it follows Start; the listening line is printed only
  // once all values are stored.
  for (const auto& [key, value] : cmd.publish)
    if (!server.Publish(title, key, value, error)) return false;
  std::printf("pelangi-server: account service listening on %s (%s storage at %s)\n", server.address().c_str(),
              server.storage()->engine(), server.storage()->location().c_str());
  // Output to a pipe is buffered in full, so without the flush a program waiting for the listening
  // line might not see it.
  std::fflush(stdout);
  return true;
}

}  // namespace pelangi::backend
