#include "server/backend/backend_server.h"

#include <httplib.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/backend_settings.h"
#include "server/backend/name_rules.h"
#include "server/backend/service_log.h"
#include "server/backend/tickets.h"

namespace pelangi::backend {
namespace {

using json = nlohmann::json;
constexpr int64_t kRateWindowMs = 60 * 1000;

void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Refuse(httplib::Response& res, int status, const char* code, const std::string& message) {
  Reply(res, status, json{{"error", code}, {"message", message}});
}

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

}  // namespace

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

struct BackendServer::Impl {
  BackendSettings s;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  std::string ticketKey;
  std::string houseAd;
  uint16_t boundPort = 0;
  bool tls = false;

  std::mutex rateMu;
  std::unordered_map<std::string, std::pair<int64_t, int>> windows;  // key -> (window start, hits)
  int64_t lastPruneMs = 0;

  std::mutex messageMu;
  std::condition_variable messageCv;
  std::atomic<bool> stopping{false};
  std::atomic<int> longPolls{0};

  int64_t Now() const {
    if (s.clockMs) return s.clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  bool TitleAllowed(const std::string& title) const {
    for (const auto& t : s.titleIds)
      if (t == title) return true;
    return false;
  }

  // Counts one request against a per-minute limit; false when the limit is spent.
  bool Hit(const std::string& key, int limit, int64_t now, int64_t* retryAfterSeconds) {
    if (limit <= 0) return true;
    const int64_t windowStart = now - now % kRateWindowMs;
    *retryAfterSeconds = (windowStart + kRateWindowMs - now + 999) / 1000;
    if (auto shared = storage->CountHit(key, windowStart)) return *shared <= limit;
    std::lock_guard<std::mutex> lock(rateMu);
    if (now - lastPruneMs > kRateWindowMs) {
      for (auto it = windows.begin(); it != windows.end();)
        it = it->second.first < windowStart ? windows.erase(it) : std::next(it);
      lastPruneMs = now;
    }
    auto& w = windows[key];
    if (w.first != windowStart) w = {windowStart, 0};
    return ++w.second <= limit;
  }

  bool Limited(httplib::Response& res, const std::string& key, int limit) {
    int64_t retry = 0;
    if (Hit(key, limit, Now(), &retry)) return false;
    res.set_header("Retry-After", std::to_string(retry));
    Refuse(res, 429, "TooManyRequests",
           "Too many requests. Please wait " + std::to_string(retry) + " seconds and try again.");
    return true;
  }

  std::optional<json> Body(const httplib::Request& req, httplib::Response& res) {
    json j = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      Refuse(res, 400, "InvalidRequest", "The request body is not a JSON object.");
      return std::nullopt;
    }
    return j;
  }

  void Unavailable(httplib::Response& res) {
    Refuse(res, 503, "StorageUnavailable", "The service cannot reach its storage. Please try again later.");
  }

  // The account behind the request's ticket, or a refusal already written.
  std::optional<AccountRecord> Authorize(const httplib::Request& req, httplib::Response& res) {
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
    if (Limited(res, "player:" + claims->playerId, s.requestsPerMinutePerDevice)) return std::nullopt;
    auto account = storage->GetAccount(claims->playerId);
    if (!account) {
      Unavailable(res);
      return std::nullopt;
    }
    if (!*account || (*account)->titleId != claims->titleId || claims->generation != (*account)->ticketGeneration) {
      Refuse(res, 401, "InvalidTicket", "The session ticket is no longer valid. Please log in again.");
      return std::nullopt;
    }
    return **account;
  }

  json AccountJson(const AccountRecord& a) {
    json j{{"playerId", a.playerId}, {"titleId", a.titleId}, {"created", a.createdMs}};
    j["displayName"] = a.displayName ? json(*a.displayName) : json(nullptr);
    return j;
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    auto body = Body(req, res);
    if (!body) return;
    auto title = Str(*body, "titleId");
    auto device = Str(*body, "deviceId");
    if (!title || !TitleAllowed(*title)) {
      Refuse(res, 400, "InvalidTitleId", "This game's title id is not served here.");
      return;
    }
    if (!device || !Printable(*device, 128)) {
      Refuse(res, 400, "InvalidDeviceId", "The device id must be 1 to 128 visible ASCII characters.");
      return;
    }
    // The device id is the login: only its digest is stored.
    const std::string digest = Sha256Hex(*title + ":" + *device);
    if (Limited(res, "device:" + digest, s.requestsPerMinutePerDevice)) return;
    bool create = true;
    if (auto it = body->find("createAccount"); it != body->end() && it->is_boolean()) create = it->get<bool>();
    const int64_t now = Now();
    auto login = storage->LoginDevice(*title, digest, create, RandomHex(8), now);
    if (!login) {
      if (!create) {
        Refuse(res, 404, "AccountNotFound", "No account is linked to this device.");
        return;
      }
      return Unavailable(res);
    }
    TicketClaims c{login->playerId, *title, login->ticketGeneration, now + s.ticketLifetimeMs};
    Reply(res, 200,
          json{{"playerId", login->playerId},
               {"sessionTicket", IssueTicket(ticketKey, c)},
               {"newlyCreated", login->created},
               {"ticketExpires", c.expiresMs}});
  }

  void DisplayName(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    auto body = Body(req, res);
    if (!body) return;
    auto raw = Str(*body, "displayName");
    if (!raw) {
      Refuse(res, 400, "InvalidRequest", "displayName must be a string.");
      return;
    }
    const NameCheck check = CheckDisplayName(*raw);
    if (check.verdict != NameVerdict::Ok) {
      Refuse(res, 400, NameCode(check.verdict), NameMessage(check.verdict));
      return;
    }
    switch (storage->SetDisplayName(account->playerId, check.name, check.key)) {
      case WriteOutcome::Ok: Reply(res, 200, json{{"displayName", check.name}}); return;
      case WriteOutcome::Conflict:
        Refuse(res, 409, "NameTaken", "That name is already taken. Please choose another.");
        return;
      case WriteOutcome::NotFound: Refuse(res, 404, "AccountNotFound", "The account no longer exists."); return;
      case WriteOutcome::Failed: Unavailable(res); return;
    }
  }

  void Unlink(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    auto body = Body(req, res);
    if (!body) return;
    auto device = Str(*body, "deviceId");
    if (!device || !Printable(*device, 128)) {
      Refuse(res, 400, "InvalidDeviceId", "The device id must be 1 to 128 visible ASCII characters.");
      return;
    }
    switch (storage->UnlinkDevice(account->titleId, Sha256Hex(account->titleId + ":" + *device), account->playerId)) {
      case WriteOutcome::Ok: Reply(res, 200, json::object()); return;
      case WriteOutcome::Failed: Unavailable(res); return;
      default: Refuse(res, 404, "DeviceNotLinked", "This device is not linked to the account."); return;
    }
  }

  void Statistics(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    auto body = Body(req, res);
    if (!body) return;
    std::vector<std::pair<std::string, int64_t>> values;
    auto it = body->find("statistics");
    if (it == body->end() || !it->is_array() || it->size() > 100) {
      Refuse(res, 400, "InvalidRequest", "statistics must be a list of at most 100 {name, value} entries.");
      return;
    }
    for (const auto& e : *it) {
      auto name = Str(e, "name");
      auto value = Int(e, "value");
      if (!name || !value || !Printable(*name, 64)) {
        Refuse(res, 400, "InvalidRequest", "Each statistic needs a name (1 to 64 visible characters) and a whole value.");
        return;
      }
      values.emplace_back(*name, *value);
    }
    if (storage->UpdateStatistics(account->playerId, values) != WriteOutcome::Ok) return Unavailable(res);
    Reply(res, 200, json{{"updated", values.size()}});
  }

  void Logout(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    if (storage->RevokeTickets(account->playerId) == WriteOutcome::Failed) return Unavailable(res);
    Reply(res, 200, json::object());
  }

  void Config(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    auto values = storage->Config(account->titleId);
    if (!values) return Unavailable(res);
    Reply(res, 200, json{{"values", *values}});
  }

  void Token(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    auto body = Body(req, res);
    if (!body) return;
    std::string token;
    if (auto t = Str(*body, "token")) {
      if (!Printable(*t, 200)) {
        Refuse(res, 400, "InvalidRequest", "token must be 1 to 200 visible ASCII characters.");
        return;
      }
      token = *t;
    } else {
      // The service hands out the account's token, or a new one when it has none yet.
      auto existing = storage->TokenOf(account->playerId);
      if (!existing) return Unavailable(res);
      token = existing->empty() ? RandomHex(16) : *existing;
    }
    auto added = storage->RegisterToken(account->playerId, token, Now());
    if (!added) return Unavailable(res);
    Reply(res, 200, json{{"token", token}, {"newlyRegistered", *added}});
  }

  void Poll(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (!account) return;
    auto body = Body(req, res);
    if (!body) return;
    auto token = Str(*body, "token");
    if (!token || !Printable(*token, 200)) {
      Refuse(res, 400, "InvalidRequest", "token must be the registered messaging token.");
      return;
    }
    auto acked = storage->AcknowledgeMessages(account->playerId, *token, Int(*body, "after"));
    if (!acked) return Unavailable(res);
    if (*acked < 0) {
      Refuse(res, 404, "TokenNotRegistered", "Register the messaging token first.");
      return;
    }
    double wait = std::clamp(Number(*body, "waitSeconds").value_or(0.0), 0.0, double(s.longPollMaxSeconds));
    // Long-polls hold a worker each; keep half the workers for everything else.
    if (longPolls.fetch_add(1) >= std::max(1, s.threads / 2)) wait = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(wait * 1000));
    std::optional<std::vector<StoredMessage>> found;
    for (;;) {
      found = storage->MessagesAfter(account->titleId, *acked, 50);
      if (!found || !found->empty() || stopping || std::chrono::steady_clock::now() >= deadline) break;
      // Woken by a message sent through this process; also looks again each second for
      // messages that another process sharing the database has stored.
      std::unique_lock<std::mutex> lock(messageMu);
      messageCv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1)));
    }
    longPolls.fetch_sub(1);
    if (!found) return Unavailable(res);
    json list = json::array();
    for (const auto& m : *found) list.push_back(json{{"id", m.id}, {"from", m.from}, {"body", m.body}, {"sent", m.sentMs}});
    Reply(res, 200, json{{"messages", list}});
  }

  void Admin(const httplib::Request& req, httplib::Response& res, bool publish) {
    if (!FromLoopback(req)) {
      Refuse(res, 403, "Forbidden", "Admin calls are only accepted from this machine.");
      return;
    }
    auto body = Body(req, res);
    if (!body) return;
    auto title = Str(*body, "titleId");
    if (!title || !TitleAllowed(*title)) {
      Refuse(res, 400, "InvalidTitleId", "This title id is not served here.");
      return;
    }
    if (publish) {
      auto key = Str(*body, "key");
      auto value = Str(*body, "value");
      if (!key || !value || !Printable(*key, 64) || value->size() > 4096) {
        Refuse(res, 400, "InvalidRequest", "key (1 to 64 visible characters) and value (a string) are needed.");
        return;
      }
      if (!Publish(*title, *key, *value)) return Unavailable(res);
      Reply(res, 200, json{{"published", *key}});
    } else {
      auto text = Str(*body, "body");
      if (!text || text->empty() || text->size() > 4096) {
        Refuse(res, 400, "InvalidRequest", "body must be a message of 1 to 4096 bytes.");
        return;
      }
      auto id = Send(*title, Str(*body, "from").value_or("Pelangi Town"), *text);
      if (!id) return Unavailable(res);
      Reply(res, 200, json{{"id", *id}});
    }
  }

  bool Publish(const std::string& title, const std::string& key, const std::string& value) {
    if (storage->PublishConfig(title, key, value, Now()) != WriteOutcome::Ok) return false;
    ServiceLog("[backend] published " + key + " = " + value + " for title " + title);
    return true;
  }

  std::optional<int64_t> Send(const std::string& title, const std::string& from, const std::string& body) {
    auto id = storage->AddMessage(title, from, body, Now());
    if (id) {
      ServiceLog("[backend] message " + std::to_string(*id) + " queued for title " + title);
      std::lock_guard<std::mutex> lock(messageMu);
      messageCv.notify_all();
    }
    return id;
  }

  void Creative(const httplib::Request& req, httplib::Response& res) {
    const std::string format = req.get_param_value("format");
    if (format != "app_open" && format != "interstitial" && format != "rewarded" && format != "banner" &&
        !format.empty()) {
      Refuse(res, 400, "InvalidRequest", "Unknown ad format.");
      return;
    }
    res.set_content(houseAd, "image/png");
  }

  void Route() {
    auto guarded = [this](void (Impl::*fn)(const httplib::Request&, httplib::Response&)) {
      return [this, fn](const httplib::Request& req, httplib::Response& res) {
        if (Limited(res, "address:" + req.remote_addr, s.requestsPerMinutePerAddress)) return;
        (this->*fn)(req, res);
      };
    };
    http->Post("/client/login", guarded(&Impl::Login));
    http->Post("/client/account", guarded(&Impl::AccountInfo));
    http->Post("/client/display-name", guarded(&Impl::DisplayName));
    http->Post("/client/unlink-device", guarded(&Impl::Unlink));
    http->Post("/client/statistics", guarded(&Impl::Statistics));
    http->Post("/client/logout", guarded(&Impl::Logout));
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

  void AccountInfo(const httplib::Request& req, httplib::Response& res) {
    auto account = Authorize(req, res);
    if (account) Reply(res, 200, AccountJson(*account));
  }
  void AdminPublish(const httplib::Request& req, httplib::Response& res) { Admin(req, res, true); }
  void AdminSend(const httplib::Request& req, httplib::Response& res) { Admin(req, res, false); }
  void HouseAd(const httplib::Request&, httplib::Response& res) { res.set_content(houseAd, "image/png"); }
};

BackendServer::BackendServer() = default;
BackendServer::~BackendServer() { Stop(); }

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
  auto key = impl->storage->Secret("ticket-key", RandomHex(32));
  if (!key || key->empty()) {
    *error = "the ticket signing key could not be read or stored";
    return false;
  }
  impl->ticketKey = *key;

  std::string adFile = impl->s.houseAdFile;
  if (adFile.empty() && impl->s.database.find("://") == std::string::npos) adFile = impl->s.database + "/ads.png";
  if (std::ifstream in{adFile, std::ios::binary}) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    impl->houseAd = bytes.str();
  }
  if (impl->houseAd.empty()) impl->houseAd = DrawnHouseAd(640, 160);

  if (!impl->s.tlsCert.empty() || !impl->s.tlsKey.empty()) {
    if (impl->s.tlsCert.empty() || impl->s.tlsKey.empty()) {
      *error = "--tls-cert and --tls-key go together";
      return false;
    }
    auto ssl = std::make_unique<httplib::SSLServer>(impl->s.tlsCert.c_str(), impl->s.tlsKey.c_str());
    if (!ssl->is_valid()) {
      *error = "the TLS certificate or key could not be loaded";
      return false;
    }
    impl->http = std::move(ssl);
    impl->tls = true;
  } else {
    impl->http = std::make_unique<httplib::Server>();
  }
  const int threads = std::max(4, impl->s.threads);
  impl->http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
  impl->http->set_payload_max_length(impl->s.maxRequestBytes);
  impl->http->set_read_timeout(10, 0);
  impl->http->set_write_timeout(10, 0);
  impl->http->set_keep_alive_timeout(5);
  impl->http->set_tcp_nodelay(true);  // an answer is one small write: never hold it for an ACK
  // The library's default shares the port with any other process that asks (SO_REUSEPORT), so
  // two games on one machine would split each other's requests. Only reuse after a restart.
  int listening = -1;
  impl->http->set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof(yes));
    listening = sock;
  });
  // Many games reconnecting at once (after a restart, at a school bell) must not wait out SYN
  // retries: connections stay open for many calls, and the accept queue is deep.
  impl->http->set_keep_alive_max_count(10000);
  impl->Route();
  int port = impl->s.port == 0 ? impl->http->bind_to_any_port(impl->s.host)
                               : (impl->http->bind_to_port(impl->s.host, impl->s.port) ? impl->s.port : -1);
  if (port <= 0) {
    *error = "cannot listen on " + impl->s.host + ":" + std::to_string(impl->s.port) + " (in use, or not this machine's)";
    return false;
  }
  impl->boundPort = uint16_t(port);
  if (listening >= 0) ::listen(listening, SOMAXCONN);  // the library listens with a backlog of 5
  impl->http->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof(yes));
  });
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->http->listen_after_bind(); });
  while (!impl->http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_ = std::move(impl);
  return true;
}

void BackendServer::Stop() {
  if (!impl_) return;
  impl_->stopping = true;
  {
    std::lock_guard<std::mutex> lock(impl_->messageMu);
    impl_->messageCv.notify_all();
  }
  impl_->http->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_.reset();
}

bool BackendServer::running() const { return impl_ != nullptr; }
uint16_t BackendServer::port() const { return impl_ ? impl_->boundPort : 0; }
std::string BackendServer::address() const {
  if (!impl_) return {};
  return std::string(impl_->tls ? "https://" : "http://") + impl_->s.host + ":" + std::to_string(impl_->boundPort);
}
Storage* BackendServer::storage() { return impl_ ? impl_->storage.get() : nullptr; }

bool BackendServer::Publish(const std::string& titleId, const std::string& key, const std::string& value,
                            std::string* error) {
  if (!impl_) return *error = "the service is not running", false;
  if (!impl_->Publish(titleId, key, value)) return *error = "the value could not be stored", false;
  return true;
}

std::optional<int64_t> BackendServer::SendMessage(const std::string& titleId, const std::string& from,
                                                  const std::string& body) {
  if (!impl_) return std::nullopt;
  return impl_->Send(titleId, from, body);
}

}  // namespace pelangi::backend
