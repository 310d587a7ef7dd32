// What the account service's parts share: the server's state (settings, storage, the HTTP server,
// rate windows, the message wake-up) with the request handlers it routes, and the helpers that
// read a request's JSON and write an answer.
#pragma once
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/backend_settings.h"
#include "server/backend/backend_server.h"
#include "server/backend/http_edge.h"
#include "server/backend/name_rules.h"
#include "server/backend/rate_limit.h"
#include "server/backend/storage.h"

namespace pelangi::backend {

using json = nlohmann::json;

namespace api {
void Reply(httplib::Response& res, int status, const json& body);
void Refuse(httplib::Response& res, int status, const char* code, const std::string& message);
std::optional<std::string> Str(const json& j, const char* key);
std::optional<int64_t> Int(const json& j, const char* key);
std::optional<double> Number(const json& j, const char* key);
bool Printable(const std::string& s, size_t maxLength);
bool FromLoopback(const httplib::Request& req);
const char* NameCode(NameVerdict v);
std::string NameMessage(NameVerdict v);
}  // namespace api

struct BackendServer::Impl {
  BackendSettings s;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<HttpEdge> http;
  std::string ticketKey;
  std::string adminToken;  // empty: the admin calls are closed
  std::string houseAd;
  uint16_t boundPort = 0;
  bool tls = false;

  SlidingLimits limits;  // when the storage does not share them between processes

  std::mutex messageMu;
  std::condition_variable messageCv;
  std::atomic<bool> stopping{false};
  std::atomic<int> longPolls{0};

  // Plumbing (backend_server.cpp).
  int64_t Now() const;
  bool TitleAllowed(const std::string& title) const;
  // Counts one request against a sliding limit (per minute unless windowMs says otherwise);
  // false when the limit is spent.
  bool Hit(const std::string& key, int limit, int64_t now, int64_t* retryAfterSeconds, int64_t windowMs = 60 * 1000);
  bool Limited(httplib::Response& res, const std::string& key, int limit, int64_t windowMs = 60 * 1000);
  bool LoadAdminToken(std::string* error);
  // True for an admin call from this machine that carries the admin token; else refused.
  bool AdminAllowed(const httplib::Request& req, httplib::Response& res);
  std::optional<json> Body(const httplib::Request& req, httplib::Response& res);
  void Unavailable(httplib::Response& res);
  // The account behind the request's ticket, or a refusal already written.
  std::optional<AccountRecord> Authorize(const httplib::Request& req, httplib::Response& res);
  void Route();

  // Accounts (backend_accounts.cpp).
  json AccountJson(const AccountRecord& a);
  void Login(const httplib::Request& req, httplib::Response& res);
  void AccountInfo(const httplib::Request& req, httplib::Response& res);
  void DisplayName(const httplib::Request& req, httplib::Response& res);
  void Unlink(const httplib::Request& req, httplib::Response& res);
  void Statistics(const httplib::Request& req, httplib::Response& res);
  void Logout(const httplib::Request& req, httplib::Response& res);
  // A connect token for a room service (backend_connect.cpp).
  void ConnectToken(const httplib::Request& req, httplib::Response& res);

  // Remote settings, push messages, house ads and the admin calls (backend_remote.cpp).
  void Config(const httplib::Request& req, httplib::Response& res);
  void Token(const httplib::Request& req, httplib::Response& res);
  void Poll(const httplib::Request& req, httplib::Response& res);
  void Admin(const httplib::Request& req, httplib::Response& res, bool publish);
  void AdminPublish(const httplib::Request& req, httplib::Response& res);
  void AdminSend(const httplib::Request& req, httplib::Response& res);
  bool Publish(const std::string& title, const std::string& key, const std::string& value);
  std::optional<int64_t> Send(const std::string& title, const std::string& from, const std::string& body);
  void Creative(const httplib::Request& req, httplib::Response& res);
  void HouseAd(const httplib::Request&, httplib::Response& res);
};

}  // namespace pelangi::backend
