// The account service's HTTP server: start-up (storage, ticket key, TLS, the listening socket),
// per-minute limits, session tickets, request bodies, and the routes to the handlers of
// backend_accounts.cpp and backend_remote.cpp.
#include "server/backend/backend_server.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/backend_settings.h"
#include "server/backend/backend_server_impl.h"
#include "server/backend/data_files.h"
#include "server/backend/name_rules.h"
#include "server/backend/service_log.h"
#include "server/backend/tickets.h"

namespace pelangi::backend {
namespace api {

// Runs the HTTP side of the account service, from opening storage to stopping the listener. Start
// fills an Impl step by step and puts it in impl_ only once listening has succeeded, so a null
// impl_ means not running. A request to a guarded route passes the address limit, then its handler
// calls Authorize or AdminAllowed, and Body, where needed. Each of these checks writes its own
// refusal through Refuse, and the caller must then return without writing more. Reply replaces
// invalid UTF-8 when it writes JSON, where dump would otherwise throw.
void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Refuse(httplib::Response& res, int status, const char* code, const std::string& message) {
  Reply(res, status, json{{"error", code}, {"message", message}});
}

// A missing key, a value of another type and a j that is not an object all give nullopt, so
// callers cannot tell them apart. Nothing is converted: the number 5 does not read as "5".
std::optional<std::string> Str(const json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> Int(const json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::optional<double> Number(const json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The range leaves out the space and everything outside ASCII, so "a b" fails. maxLength counts
// bytes, and an empty string is refused whatever the limit.
bool Printable(const std::string& s, size_t maxLength) {
  if (s.empty() || s.size() > maxLength) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

bool FromLoopback(const httplib::Request& req) {
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" || req.remote_addr == "::ffff:127.0.0.1";
}

const char* NameCode(NameVerdict v) {
  switch (v) {
    case NameVerdict::TooShort: return "NameTooShort";
    case NameVerdict::TooLong: return "NameTooLong";
    case NameVerdict::InvalidCharacters: return "NameInvalidCharacters";
    case NameVerdict::NotAllowed: return "NameNotAllowed";
    case NameVerdict::Ok: break;
  }
  return "InvalidRequest";
}

std::string NameMessage(NameVerdict v) {
  switch (v) {
    case NameVerdict::TooShort: return "The name needs at least 3 characters.";
    case NameVerdict::TooLong: return "The name can have at most 25 characters.";
    case NameVerdict::InvalidCharacters: return "Use only letters, digits, spaces, _ and - in a name.";
    case NameVerdict::NotAllowed: return "That name is not allowed. Please choose another.";
    case NameVerdict::Ok: break;
  }
  return "";
}

}  // namespace api

using namespace api;

std::string DefaultBackendDataDir() {
  if (const char* d = std::getenv("PELANGI_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pelangi";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pelangi";
  return ".pelangi";
}

std::string DrawnHouseAd(int w, int h) {
  // A rainbow over a sea-blue sky with a sandy beach: the game's own banner.
  std::vector<unsigned char> px(size_t(w) * h * 3);
  static const unsigned char bands[7][3] = {{232, 46, 56}, {250, 140, 33}, {252, 217, 38}, {77, 191, 77},
                                            {38, 153, 230}, {77, 77, 191}, {153, 77, 191}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float t = float(y) / float(h);
      unsigned char* p = &px[(size_t(y) * w + x) * 3];
      p[0] = (unsigned char)(40 + 150 * t), p[1] = (unsigned char)(140 + 90 * t), p[2] = 240;
      // The rings are centred below the picture, and a step of 7% of its height moves one band
      // inward. For 640 by 160 the centre is (320, 176); the pixel (320, 56) lies 120 away, and
      // (160 - 120) / 11.2 = 3.57 truncates to band 3, the green one.
      const float d = std::hypot(float(x) - w * 0.5f, float(y) - h * 1.1f);
      const int band = int((h * 1.0f - d) / (h * 0.07f));
      if (band >= 0 && band < 7) p[0] = bands[band][0], p[1] = bands[band][1], p[2] = bands[band][2];
      if (y > h * 0.82f) p[0] = 236, p[1] = 212, p[2] = 150;
    }
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size)); },
      &out, w, h, 3, px.data(), w * 3);
  return out;
}

// clockMs, when set, replaces the system clock for ticket expiry and rate windows; Poll's wait
// runs on steady_clock and does not follow it.
int64_t BackendServer::Impl::Now() const {
  if (s.clockMs) return s.clockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool BackendServer::Impl::TitleAllowed(const std::string& title) const {
  for (const auto& t : s.titleIds)
    if (t == title) return true;
  return false;
}

// True means the request may go on; on false, *retryAfterSeconds holds the wait. A limit of 0 or
// less turns the check off before any counter is touched.
bool BackendServer::Impl::Hit(const std::string& key, int limit, int64_t now, int64_t* retryAfterSeconds,
                              int64_t windowMs) {
  if (limit <= 0) return true;
  const RateWindow w = RateWindow::At(now, windowMs);
  // The count in storage comes first; the counters in this process are used only when storage
  // gives no answer, so limits still apply during a storage failure. With a limit of 60, a count
  // of 59 passes and 60 is refused.
  if (auto shared = storage->WindowHit(key, w.bucketMs, w.sinceMs, limit)) {
    if (shared->hits < limit) return true;
    *retryAfterSeconds = w.RetryAfterSeconds(shared->oldestBucketMs, windowMs, now);
    return false;
  }
  return limits.Hit(key, limit, windowMs, now, retryAfterSeconds);
}

// True means that the 429 answer is already written and the caller must stop. The key's prefix,
// such as player: or address:, keeps counters of different kinds apart.
bool BackendServer::Impl::Limited(httplib::Response& res, const std::string& key, int limit, int64_t windowMs) {
  int64_t retry = 0;
  if (Hit(key, limit, Now(), &retry, windowMs)) return false;
  res.set_header("Retry-After", std::to_string(retry));
  Refuse(res, 429, "TooManyRequests",
         "Too many requests. Please wait " + std::to_string(retry) + " seconds and try again.");
  return true;
}

std::optional<json> BackendServer::Impl::Body(const httplib::Request& req, httplib::Response& res) {
  // An absent body counts as an empty object, so calls without arguments need not send one. The
  // false argument makes parse return a discarded value on bad JSON instead of throwing, which
  // would end in a 500 rather than this 400.
  json j = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Refuse(res, 400, "InvalidRequest", "The request body is not a JSON object.");
    return std::nullopt;
  }
  return j;
}

std::string AdminTokenPath(const std::string& dataDir) { return dataDir + "/admin-token"; }

// The environment variable wins over both files, and tokenFile over the one in the data folder. An
// empty result means failure, with the reason left to ReadSecretFile.
std::string ClientAdminToken(const std::string& tokenFile, const std::string& dataDir, std::string* error) {
  if (const char* t = std::getenv("PELANGI_ADMIN_TOKEN"); t && *t) return t;
  const std::string path = !tokenFile.empty() ? tokenFile : AdminTokenPath(dataDir);
  auto token = data_files::ReadSecretFile(path, error);
  return token ? *token : std::string();
}

// The first source that yields a token wins: the settings, the environment, the named file, then
// the data folder. A named file that cannot be read stops the start rather than falling through to
// the next source.
bool BackendServer::Impl::LoadAdminToken(std::string* error) {
  adminToken = s.adminToken;
  if (adminToken.empty())
    if (const char* t = std::getenv("PELANGI_ADMIN_TOKEN"); t && *t) adminToken = t;
  if (adminToken.empty() && !s.adminTokenFile.empty()) {
    auto token = data_files::ReadSecretFile(s.adminTokenFile, error);
    if (!token) return false;
    adminToken = *token;
  }
  if (adminToken.empty() && s.database.find("://") == std::string::npos) {
    // A data folder of our own: the token is made on first start, for its owner alone, where
    // pelangi-server --publish and --send-message on this machine find it.
    const std::string path = AdminTokenPath(s.database);
    std::error_code ec;
    // A file that already exists is kept, so the token stays the same across restarts. The
    // error_code form of exists reports trouble as false instead of throwing.
    if (!std::filesystem::exists(path, ec) && !data_files::CreateSecretFile(path, RandomHex(32))) {
      *error = "cannot create the admin token file " + path;
      return false;
    }
    auto token = data_files::ReadSecretFile(path, error);
    if (!token) return false;
    adminToken = *token;
  }
  if (adminToken.empty())
    ServiceLog("[backend] the admin calls are closed: no admin token (set PELANGI_ADMIN_TOKEN or --admin-token-file)");
  return true;
}

bool BackendServer::Impl::AdminAllowed(const httplib::Request& req, httplib::Response& res) {
  if (!FromLoopback(req)) {
    Refuse(res, 403, "Forbidden", "Admin calls are only accepted from this machine.");
    return false;
  }
  // The peer address alone proves nothing behind a proxy on this machine: the token does.
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  const std::string given = header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
  // An empty adminToken must be ruled out first, since a missing header leaves given empty too and
  // the two would match. The sizes must agree before CRYPTO_memcmp, which reads given.size() bytes
  // from both and takes the same time wherever they differ.
  if (adminToken.empty() || given.size() != adminToken.size() ||
      CRYPTO_memcmp(given.data(), adminToken.data(), given.size()) != 0) {
    Refuse(res, 403, "Forbidden",
           adminToken.empty() ? "Admin calls are closed on this service: it has no admin token."
                              : "Admin calls need the service's admin token.");
    return false;
  }
  return true;
}

void BackendServer::Impl::Unavailable(httplib::Response& res) {
  Refuse(res, 503, "StorageUnavailable", "The service cannot reach its storage. Please try again later.");
}

// The account behind the request's ticket, or a refusal already written.
std::optional<AccountRecord> BackendServer::Impl::Authorize(const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (header.rfind(prefix, 0) != 0) {
    Refuse(res, 401, "NotAuthenticated", "Log in first: this call needs a session ticket.");
    return std::nullopt;
  }
  auto claims = ReadTicket(ticketKey, header.substr(prefix.size()));
  if (!claims) {
    Refuse(res, 401, "InvalidTicket", "The session ticket is not valid. Please log in again.");
    return std::nullopt;
  }
  if (Now() >= claims->expiresMs) {
    Refuse(res, 401, "TicketExpired", "The session has expired. Please log in again.");
    return std::nullopt;
  }
  // The id comes from a ticket that ReadTicket accepted, so the count lands on the ticket's own
  // player. Checking here also spares the account lookup for a request over the limit.
  if (Limited(res, "player:" + claims->playerId, s.requestsPerMinutePerDevice)) return std::nullopt;
  auto account = storage->GetAccount(claims->playerId);
  // There are two levels: an empty outer optional means storage failed and gives 503, while an
  // empty inner one means there is no such account and gives 401 below.
  if (!account) {
    Unavailable(res);
    return std::nullopt;
  }
  // A change of the account's generation cancels its earlier tickets: one issued at generation 3
  // is refused once the account stands at 4, even before it expires.
  if (!*account || (*account)->titleId != claims->titleId || claims->generation != (*account)->ticketGeneration) {
    Refuse(res, 401, "InvalidTicket", "The session ticket is no longer valid. Please log in again.");
    return std::nullopt;
  }
  return **account;
}

void BackendServer::Impl::Route() {
  // The wrapper charges the address before the handler runs, so calls that later fail on their
  // ticket or body count too.
  auto guarded = [this](void (Impl::*fn)(const httplib::Request&, httplib::Response&)) {
    return [this, fn](const httplib::Request& req, httplib::Response& res) {
      if (Limited(res, "address:" + AddressGroup(req.remote_addr), s.requestsPerMinutePerAddress)) return;
      (this->*fn)(req, res);
    };
  };
  http->Post("/client/login", guarded(&Impl::Login));
  http->Post("/client/account", guarded(&Impl::AccountInfo));
  http->Post("/client/display-name", guarded(&Impl::DisplayName));
  http->Post("/client/unlink-device", guarded(&Impl::Unlink));
  http->Post("/client/statistics", guarded(&Impl::Statistics));
  http->Post("/client/logout", guarded(&Impl::Logout));
  http->Post("/client/connect-token", guarded(&Impl::ConnectToken));
  http->Post("/client/config", guarded(&Impl::Config));
  http->Post("/client/messaging/token", guarded(&Impl::Token));
  http->Post("/client/messaging/poll", guarded(&Impl::Poll));
  http->Post("/admin/publish", guarded(&Impl::AdminPublish));
  http->Post("/admin/send-message", guarded(&Impl::AdminSend));
  http->Get("/ads.png", guarded(&Impl::HouseAd));
  http->Get("/ads/creative", guarded(&Impl::Creative));
  http->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    Reply(res, 200, json{{"ok", true}, {"storage", storage->engine()}});
  });
  http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) Refuse(res, 413, "RequestTooLarge", "The request is larger than this service accepts.");
    else if (res.status == 404) Refuse(res, 404, "NotFound", "No such call.");
    else if (res.status >= 400) Refuse(res, res.status, "InvalidRequest", "The request was refused.");
  });
  http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    Refuse(res, 500, "InternalError", "The service failed on this request.");
  });
}

BackendServer::BackendServer() = default;
BackendServer::~BackendServer() { Stop(); }

// Stops a running service first, so a failed start leaves nothing running. Until the last step
// everything lives in the local impl and is dropped on an early return.
bool BackendServer::Start(const BackendSettings& settings, std::string* error) {
  Stop();
  auto impl = std::make_unique<Impl>();
  impl->s = settings;
  if (impl->s.titleIds.empty()) impl->s.titleIds = {build::kTitleId};
  if (impl->s.database.empty()) impl->s.database = DefaultBackendDataDir();
  std::string notice;
  impl->storage = OpenStorage(impl->s.database, error, &notice);
  if (!impl->storage) return false;
  if (!notice.empty()) ServiceLog("[backend] " + notice);
  // The random value is only a proposal; the key used is the one storage returns.
  auto key = impl->storage->Secret("ticket-key", RandomHex(32));
  if (!key || key->empty()) {
    *error = "the ticket signing key could not be read or stored";
    return false;
  }
  impl->ticketKey = *key;

  if (!impl->LoadAdminToken(error)) return false;

  std::string adFile = impl->s.houseAdFile;
  if (adFile.empty() && impl->s.database.find("://") == std::string::npos) adFile = impl->s.database + "/ads.png";
  if (std::ifstream in{adFile, std::ios::binary}) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    impl->houseAd = bytes.str();
  }
  if (impl->houseAd.empty()) impl->houseAd = DrawnHouseAd(640, 160);

  if (impl->s.tlsCert.empty() != impl->s.tlsKey.empty()) {
    *error = "--tls-cert and --tls-key go together";
    return false;
  }
  // Our own front rather than the library's server: the library gives every connection a
  // worker for as long as it is open, so slow or idle clients would hold them all.
  EdgeSettings edge;
  edge.maxBodyBytes = impl->s.maxRequestBytes;
  edge.connectionsPerAddress = impl->s.connectionsPerAddress;
  edge.headTimeoutMs = impl->s.headTimeoutMs;
  edge.bodyTimeoutMs = impl->s.bodyTimeoutMs;
  edge.idleTimeoutMs = impl->s.idleTimeoutMs;
  // At least four workers run, whatever the setting. Poll works from the setting itself: with 2
  // threads there are 4 workers, and one poll may wait.
  edge.workers = std::max(4, impl->s.threads);
  edge.tlsCert = impl->s.tlsCert;
  edge.tlsKey = impl->s.tlsKey;
  impl->http = std::make_unique<HttpEdge>();
  // Routes are set before listening because requests may arrive at once. The handlers capture the
  // Impl itself, so moving the pointer into impl_ leaves them valid.
  impl->Route();
  if (!impl->http->Listen(impl->s.host, impl->s.port, edge, error)) return false;
  impl->tls = !impl->s.tlsCert.empty();
  impl->boundPort = impl->http->port();
  impl_ = std::move(impl);
  return true;
}

// The order matters: stopping is set before the wake-up so that woken polls leave their loop, and
// the HTTP side stops before impl_ is freed because its handlers use it. A second call finds impl_
// null and does nothing.
void BackendServer::Stop() {
  if (!impl_) return;
  impl_->stopping = true;
  {
    std::lock_guard<std::mutex> lock(impl_->messageMu);
    impl_->messageCv.notify_all();
  }
  impl_->http->Stop();
  impl_.reset();
}

bool BackendServer::running() const { return impl_ != nullptr; }
uint16_t BackendServer::port() const { return impl_ ? impl_->boundPort : 0; }
std::string BackendServer::address() const {
  if (!impl_) return {};
  return std::string(impl_->tls ? "https://" : "http://") + impl_->s.host + ":" + std::to_string(impl_->boundPort);
}
// The pointer belongs to the service and must not be used after Stop, or a later Start, frees it.
Storage* BackendServer::storage() { return impl_ ? impl_->storage.get() : nullptr; }

bool BackendServer::Publish(const std::string& titleId, const std::string& key, const std::string& value,
                            std::string* error) {
  if (!impl_) return *error = "the service is not running", false;
  if (!impl_->Publish(titleId, key, value)) return *error = "the value could not be stored", false;
  return true;
}

// nullopt covers both a service that is not running and a message that storage did not take.
std::optional<int64_t> BackendServer::SendMessage(const std::string& titleId, const std::string& from,
                                                  const std::string& body) {
  if (!impl_) return std::nullopt;
  return impl_->Send(titleId, from, body);
}

}  // namespace pelangi::backend
