// Remote settings, push messages (registering a token, long-polling for messages), the house ad
// and its creatives, and the admin calls that publish a setting or send a message.
#include <chrono>

#include "platform/engine/log.h"

#include "server/backend/backend_server_impl.h"
#include "server/backend/service_log.h"
#include "server/backend/tickets.h"

namespace pelangi::backend {
using namespace api;

// Serves remote settings, messages and the house ad, and takes the admin calls that change the
// first two. Client calls pass Authorize first and work on that account's title or player; admin
// calls name the title themselves. Publish and Send are shared by the HTTP admin calls and
// BackendServer's own methods. Send stores a message and then wakes the requests sleeping in Poll
// through messageMu and messageCv. An empty optional from storage becomes a 503 through
// Unavailable.
void BackendServer::Impl::Config(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (!account) return;
  auto values = storage->Config(account->titleId);
  if (!values) return Unavailable(res);
  Reply(res, 200, json{{"values", *values}});
}

void BackendServer::Impl::Token(const httplib::Request& req, httplib::Response& res) {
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
    // No value means that storage failed, while an empty string means that the account has no
    // token yet; only the second leads to a new one.
    if (!existing) return Unavailable(res);
    token = existing->empty() ? RandomHex(16) : *existing;
  }
  auto added = storage->RegisterToken(account->playerId, token, Now());
  if (!added) return Unavailable(res);
  Reply(res, 200, json{{"token", token}, {"newlyRegistered", *added}});
}

void BackendServer::Impl::Poll(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (!account) return;
  auto body = Body(req, res);
  if (!body) return;
  auto token = Str(*body, "token");
  if (!token || !Printable(*token, 200)) {
    Refuse(res, 400, "InvalidRequest", "token must be the registered messaging token.");
    return;
  }
  // The client's after value goes to storage before the lookup, and the position that comes back,
  // not the value sent, is where the search starts. A negative position means the token is not
  // registered.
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
  // Polls that got no wait were counted too, so each one is taken off again here, before any
  // answer is written.
  longPolls.fetch_sub(1);
  if (!found) return Unavailable(res);
  json list = json::array();
  for (const auto& m : *found) list.push_back(json{{"id", m.id}, {"from", m.from}, {"body", m.body}, {"sent", m.sentMs}});
  Reply(res, 200, json{{"messages", list}});
}

void BackendServer::Impl::Admin(const httplib::Request& req, httplib::Response& res, bool publish) {
  if (!AdminAllowed(req, res)) return;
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
    // The value may be empty and may hold spaces or line breaks; only its size in bytes is capped.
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

void BackendServer::Impl::AdminPublish(const httplib::Request& req, httplib::Response& res) { Admin(req, res, true); }

void BackendServer::Impl::AdminSend(const httplib::Request& req, httplib::Response& res) { Admin(req, res, false); }

bool BackendServer::Impl::Publish(const std::string& title, const std::string& key, const std::string& value) {
  if (storage->PublishConfig(title, key, value, Now()) != WriteOutcome::Ok) return false;
  ServiceLog("[backend] published " + pelangi::LogText(key) + " = " + pelangi::LogText(value) + " for title " + pelangi::LogText(title));
  return true;
}

std::optional<int64_t> BackendServer::Impl::Send(const std::string& title, const std::string& from, const std::string& body) {
  auto id = storage->AddMessage(title, from, body, Now());
  if (id) {
    ServiceLog("[backend] message " + std::to_string(*id) + " from " + pelangi::LogText(from) + " queued for title " +
               pelangi::LogText(title));
    // Taking the mutex orders this wake-up against polls about to sleep: one that took the lock
    // earlier is already waiting when notify_all runs. A poll still between its lookup and the
    // lock misses the signal and finds the message on its next look, about a second later at most.
    std::lock_guard<std::mutex> lock(messageMu);
    messageCv.notify_all();
  }
  return id;
}

void BackendServer::Impl::Creative(const httplib::Request& req, httplib::Response& res) {
  const std::string format = req.get_param_value("format");
  // A request without a format is accepted, since the parameter then reads as an empty string, and
  // each accepted format gets the same picture.
  if (format != "app_open" && format != "interstitial" && format != "rewarded" && format != "banner" &&
      !format.empty()) {
    Refuse(res, 400, "InvalidRequest", "Unknown ad format.");
    return;
  }
  res.set_content(houseAd, "image/png");
}

void BackendServer::Impl::HouseAd(const httplib::Request&, httplib::Response& res) { res.set_content(houseAd, "image/png"); }

}  // namespace pelangi::backend
