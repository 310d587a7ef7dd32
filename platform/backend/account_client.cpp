#include "platform/backend.h"

#include <deque>
#include <nlohmann/json.hpp>

#include "platform/backend_settings.h"
#include "platform/engine/device.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/web.h"
#include "protocol/connect_token.h"

namespace pelangi::backend_client {
namespace {

using json = nlohmann::json;
constexpr float kCallTimeoutSeconds = 10.f;

// One instance for the process, with no lock, so the client's calls must stay on the thread where
// the answers arrive.
struct State {
  std::string titleId = build::kTitleId;
  std::string url;  // set explicitly
  AccountClient::LocalServerProvider provider;
  std::string ticket;
  std::string playerId;
  uint64_t generation = 0;  // Reset() ends answers of earlier calls
  bool loggingIn = false;
  std::vector<std::pair<std::function<void()>, ErrorCallback>> waiting;  // EnsureSession
  // Account calls go out one at a time, in the order made, so their answers come in that order
  // too and a call made during a login carries the login's ticket.
  std::deque<std::function<void()>> queue;
  // True from the start of a queued call until its callback has returned.
  bool busy = false;
};
State& S() {
  static State s;
  return s;
}

// Gives an address without a scheme the http one and drops trailing slashes, because paths are
// appended with a leading slash of their own. An empty address stays empty, meaning none is set.
std::string Normalize(std::string url) {
  if (url.empty()) return url;
  if (url.find("://") == std::string::npos) url = "http://" + url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

AccountError Failure(const char* code, std::string message) { return AccountError{0, code, std::move(message)}; }

// Ends the current turn and starts the oldest waiting call. The job is moved out and popped before
// it runs, so whatever it adds to the queue cannot disturb it.
void Next() {
  State& s = S();
  s.busy = false;
  if (s.queue.empty()) return;
  auto job = std::move(s.queue.front());
  s.queue.pop_front();
  s.busy = true;
  job();
}

void Send(const std::string& path, json body, bool needsTicket, float timeout, std::function<void(const json&)> onOk,
          ErrorCallback onError, std::function<void()> done);

// An account call, in turn.
void Request(const std::string& path, json body, bool needsTicket, float timeout,
             std::function<void(const json&)> onOk, ErrorCallback onError) {
  State& s = S();
  // Remembered when the call is made. If Reset comes in between, the finished call no longer
  // matches and must not call Next, which would start a second call beside one of the new
  // generation.
  const uint64_t generation = s.generation;
  s.queue.push_back([=, body = std::move(body), onOk = std::move(onOk), onError = std::move(onError)]() mutable {
    Send(path, std::move(body), needsTicket, timeout, std::move(onOk), std::move(onError), [generation] {
      if (generation == S().generation) Next();
    });
  });
  if (!s.busy) Next();
}

// The address and ticket are read here, when the call's turn comes, not when it was queued. That
// is why a call queued behind a login finds the new ticket, and one queued before
// ForgetAllCredentials can end with NotAuthenticated.
void Send(const std::string& path, json body, bool needsTicket, float timeout, std::function<void(const json&)> onOk,
          ErrorCallback onError, std::function<void()> done) {
  State& s = S();
  // Failures found before anything is sent are posted too, so a caller never gets its callback
  // inside its own call. `done` runs after the callback, which keeps the queue in order.
  auto later = [done](ErrorCallback cb, AccountError e) {
    MainThread::Post([cb = std::move(cb), e = std::move(e), done] {
      if (cb) cb(e);
      done();
    });
  };
  if (!Device::HasInternet()) return later(std::move(onError), Failure("NoInternet", "No internet connection."));
  const std::string base = AccountClient::ServerUrl();
  if (base.empty())
    return later(std::move(onError), Failure("ServiceUnreachable", "No account service is configured."));
  if (needsTicket && s.ticket.empty())
    return later(std::move(onError), Failure("NotAuthenticated", "Log in first: this call needs a session."));
  WebOptions options;
  options.timeoutSeconds = timeout;
  options.maxBytes = 1 << 20;
  if (needsTicket) options.headers.emplace_back("Authorization", "Bearer " + s.ticket);
  const uint64_t generation = s.generation;
  // The `replace` handler substitutes invalid UTF-8, for instance in a display name; the default
  // handler would throw from dump.
  Web::Post(base + path, body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json",
            [generation, onOk = std::move(onOk), onError = std::move(onError), done](const WebResponse& r) {
              State& s = S();
              // After a Reset neither callback runs, nor does `done`, since Reset has already
              // cleared the queue and the busy flag.
              if (generation != s.generation) return;
              // Calls `done` on each return below, after the callback. Account calls made inside
              // the callback therefore still see `busy` and join the queue behind earlier ones.
              struct AtEnd {
                std::function<void()> fn;
                ~AtEnd() { fn(); }
              } atEnd{done};
              if (r.error != WebError::None) {
                const bool timedOut = r.error == WebError::Timeout;
                if (onError)
                  onError(Failure(timedOut ? "ServiceTimeout" : "ServiceUnreachable",
                                  timedOut ? "The account service did not answer in time."
                                           : "The account service cannot be reached (" + r.errorText + ")."));
                return;
              }
              // Parsing without exceptions: a body that is not JSON gives a discarded value, which
              // fails every is_object test below.
              json j = json::parse(r.body, nullptr, false);
              if (r.status == 200 && j.is_object()) {
                if (onOk) onOk(j);
                return;
              }
              AccountError e;
              e.httpStatus = r.status;
              // The service's own code and message are used only when they are strings. An HTML
              // page with status 502 becomes "ServiceError" with "The account service answered
              // HTTP 502."; a 200 whose body is not an object ends here as well.
              const bool structured = j.is_object() && j.contains("error") && j["error"].is_string();
              e.error = structured ? j["error"].get<std::string>() : "ServiceError";
              e.message = structured && j.contains("message") && j["message"].is_string()
                              ? j["message"].get<std::string>()
                              : "The account service answered HTTP " + std::to_string(r.status) + ".";
              // An ended session cannot be used again; the next EnsureSession logs in afresh.
              if (r.status == 401) s.ticket.clear();
              // Runs after a 401 has cleared the ticket, so a callback that calls EnsureSession
              // starts a new login instead of reusing the ended session. The player id is kept.
              if (onError) onError(e);
            },
            options);
}

// A missing key and a value of another type both give "", so callers cannot tell them apart.
std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string AccountError::GenerateErrorReport() const {
  std::string out = error.empty() ? "Error" : error;
  // Status 0 means no HTTP answer and is left out, as in "NoInternet: No internet connection."
  if (httpStatus) out += " (" + std::to_string(httpStatus) + ")";
  return out + ": " + message;
}

void AccountClient::SetTitleId(const std::string& titleId) { S().titleId = titleId; }
const std::string& AccountClient::TitleId() { return S().titleId; }

void AccountClient::SetServerUrl(const std::string& url) { S().url = Normalize(url); }

std::string AccountClient::ServerUrl() {
  State& s = S();
  if (!s.url.empty()) return s.url;
  // A variable that is set but empty counts as unset, and the provider is asked next.
  if (const char* env = std::getenv(build::kBackendEnv); env && *env) return Normalize(env);
  std::string local;
  if (s.provider && s.provider(local)) return Normalize(local);
  return {};
}

void AccountClient::SetLocalServerProvider(LocalServerProvider provider) { S().provider = std::move(provider); }

void AccountClient::LoginWithDeviceId(const std::string& deviceId, bool createAccount,
                                      std::function<void(const LoginResult&)> onSuccess, ErrorCallback onError) {
  State& s = S();
  json body{{"titleId", s.titleId}, {"deviceId", deviceId}, {"createAccount", createAccount}};
  // Set when the login is queued, not when it is sent, so an EnsureSession made meanwhile joins
  // this login instead of starting another.
  s.loggingIn = true;
  auto settle = [](const AccountError* e) {
    State& s = S();
    s.loggingIn = false;
    // The list is moved out and the flag cleared before any callback runs. A callback may call
    // EnsureSession, which can append to s.waiting and start a new login; looping over the member
    // itself would then break.
    auto waiting = std::move(s.waiting);
    s.waiting.clear();
    for (auto& [then, fail] : waiting) {
      if (!e) then();
      else if (fail) fail(*e);
    }
  };
  Request("/client/login", body, false, kCallTimeoutSeconds,
          [onSuccess = std::move(onSuccess), settle](const json& j) {
            State& s = S();
            // Stored before any callback, so both onSuccess and the waiting EnsureSession callers
            // already find the session. The caller of the login hears first, then the waiters in
            // the order they asked.
            s.ticket = Text(j, "sessionTicket");
            s.playerId = Text(j, "playerId");
            LoginResult r{s.playerId, j.value("newlyCreated", false)};
            if (onSuccess) onSuccess(r);
            settle(nullptr);
          },
          [onError = std::move(onError), settle](const AccountError& e) {
            if (onError) onError(e);
            settle(&e);
          });
}

void AccountClient::GetAccountInfo(std::function<void(const AccountInfo&)> onSuccess, ErrorCallback onError) {
  Request("/client/account", json::object(), true, kCallTimeoutSeconds,
          [onSuccess = std::move(onSuccess)](const json& j) {
            AccountInfo info;
            info.playerId = Text(j, "playerId");
            // Absent or null leaves displayName without a value, which is distinct from an empty
            // name.
            if (auto it = j.find("displayName"); it != j.end() && it->is_string()) info.displayName = it->get<std::string>();
            if (onSuccess) onSuccess(info);
          },
          std::move(onError));
}

void AccountClient::RequestConnectToken(const std::string& roomService,
                                        std::function<void(const ConnectToken&)> onSuccess,
                                        ErrorCallback onError) {
  Request("/client/connect-token", json{{"roomService", roomService}}, true, kCallTimeoutSeconds,
          [onSuccess = std::move(onSuccess), onError](const json& j) {
            auto token = connect::FromBase64(Text(j, "token"));
            auto up = connect::FromBase64(Text(j, "clientToServerKey"));
            auto down = connect::FromBase64(Text(j, "serverToClientKey"));
            if (!token || token->empty() || !up || up->size() != connect::kKeyBytes || !down ||
                down->size() != connect::kKeyBytes) {
              if (onError)
                onError(AccountError{200, "ServiceError",
                                     "The account service's connect token could not be read."});
              return;
            }
            ConnectToken t;
            t.token = std::move(*token);
            t.clientToServerKey = std::move(*up);
            t.serverToClientKey = std::move(*down);
            t.playerId = Text(j, "playerId");
            t.displayName = Text(j, "displayName");
            if (auto it = j.find("expires"); it != j.end() && it->is_number_integer())
              t.expiresMs = it->get<int64_t>();
            if (onSuccess) onSuccess(t);
          },
          std::move(onError));
}

void AccountClient::UpdateDisplayName(const std::string& name, std::function<void(const std::string&)> onSuccess,
                                      ErrorCallback onError) {
  Request("/client/display-name", json{{"displayName", name}}, true, kCallTimeoutSeconds,
          [onSuccess = std::move(onSuccess)](const json& j) {
            if (onSuccess) onSuccess(Text(j, "displayName"));
          },
          std::move(onError));
}

void AccountClient::UnlinkDeviceId(const std::string& deviceId, std::function<void()> onSuccess, ErrorCallback onError) {
  Request("/client/unlink-device", json{{"deviceId", deviceId}}, true, kCallTimeoutSeconds,
          [onSuccess = std::move(onSuccess)](const json&) {
            if (onSuccess) onSuccess();
          },
          std::move(onError));
}

void AccountClient::UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics,
                                           std::function<void()> onSuccess, ErrorCallback onError) {
  json list = json::array();
  for (const auto& st : statistics) list.push_back(json{{"name", st.name}, {"value", st.value}});
  Request("/client/statistics", json{{"statistics", list}}, true, kCallTimeoutSeconds,
          [onSuccess = std::move(onSuccess)](const json&) {
            if (onSuccess) onSuccess();
          },
          std::move(onError));
}

void AccountClient::ForgetAllCredentials() {
  State& s = S();
  const std::string base = AccountClient::ServerUrl();
  // Sent outside the queue, with the ticket copied into the header before it is cleared below.
  // Without a ticket, address or connection, the session is only forgotten locally.
  if (!s.ticket.empty() && !base.empty() && Device::HasInternet()) {
    // Ends the session at the service too, so the forgotten ticket is worthless to anyone.
    WebOptions options;
    options.timeoutSeconds = kCallTimeoutSeconds;
    options.headers.emplace_back("Authorization", "Bearer " + s.ticket);
    Web::Post(base + "/client/logout", "{}", "application/json", [](const WebResponse&) {}, options);
  }
  s.ticket.clear();
  s.playerId.clear();
}

bool AccountClient::IsLoggedIn() { return !S().ticket.empty(); }
const std::string& AccountClient::PlayerId() { return S().playerId; }

void AccountClient::EnsureSession(std::function<void()> then, ErrorCallback onError) {
  State& s = S();
  if (!s.ticket.empty()) {
    // Posted even though the session exists, so `then` runs later in this case as it does after a
    // login.
    MainThread::Post([then = std::move(then)] {
      if (then) then();
    });
    return;
  }
  // Added before the login starts, because that login's settle step is what answers it. Several
  // callers share one login, whose own callbacks can therefore be null.
  s.waiting.emplace_back(std::move(then), std::move(onError));
  if (!s.loggingIn) LoginWithDeviceId(Device::UniqueId(), true, nullptr, nullptr);
}

void AccountClient::Call(const std::string& path, const std::string& jsonBody, float timeoutSeconds,
                         std::function<void(const std::string&)> onSuccess, ErrorCallback onError) {
  // Text that does not parse is sent as an empty object, so the service's reply decides the
  // outcome.
  json body = json::parse(jsonBody, nullptr, false);
  if (body.is_discarded()) body = json::object();
  // Not in the account calls' turn: a message long-poll must not hold them up.
  Send(path, std::move(body), true, timeoutSeconds,
       [onSuccess = std::move(onSuccess)](const json& j) {
         if (onSuccess) onSuccess(j.dump());
       },
       std::move(onError), [] {});
}

void AccountClient::Reset() {
  State& s = S();
  // Raised so that answers to earlier posts are recognised as old. Queued calls and EnsureSession
  // waiters are dropped below without either callback running, and with `busy` false the next
  // Request starts at once.
  ++s.generation;
  s.titleId = build::kTitleId;
  s.url.clear();
  s.provider = nullptr;
  s.ticket.clear();
  s.playerId.clear();
  s.loggingIn = false;
  s.waiting.clear();
  s.queue.clear();
  s.busy = false;
}

}  // namespace pelangi::backend_client
