// The account service's HTTP server: start-up (storage, ticket key, TLS, the listening socket),
// per-minute limits, session tickets, request bodies, and the routes to the handlers of
// backend_accounts.cpp and backend_remote.cpp.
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
#include "server/backend/backend_server_impl.h"
#include "server/backend/name_rules.h"
#include "server/backend/service_log.h"
#include "server/backend/tickets.h"

namespace pelangi::backend {
namespace {

constexpr int64_t kRateWindowMs = 60 * 1000;

}  // namespace

namespace api {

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

// Counts one request against a per-minute limit; false when the limit is spent.
bool BackendServer::Impl::Hit(const std::string& key, int limit, int64_t now, int64_t* retryAfterSeconds) {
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

bool BackendServer::Impl::Limited(httplib::Response& res, const std::string& key, int limit) {
  int64_t retry = 0;
  if (Hit(key, limit, Now(), &retry)) return false;
  res.set_header("Retry-After", std::to_string(retry));
  Refuse(res, 429, "TooManyRequests",
         "Too many requests. Please wait " + std::to_string(retry) + " seconds and try again.");
  return true;
}

std::optional<json> BackendServer::Impl::Body(const httplib::Request& req, httplib::Response& res) {
  json j = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Refuse(res, 400, "InvalidRequest", "The request body is not a JSON object.");
    return std::nullopt;
  }
  return j;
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

void BackendServer::Impl::Route() {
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
