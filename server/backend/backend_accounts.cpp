// The account calls: log in with a device (creating the account on first use), the account's
// details, the display name, unlinking a device, statistics and logging out.
#include <set>

#include "server/backend/backend_server_impl.h"
#include "server/backend/service_log.h"
#include "server/backend/tickets.h"

namespace pelangi::backend {
using namespace api;

// The displayName key is present even for an account without a name, as a JSON null, so a client
// can tell "no name yet" from a missing field.
json BackendServer::Impl::AccountJson(const AccountRecord& a) {
  json j{{"playerId", a.playerId}, {"titleId", a.titleId}, {"created", a.createdMs}};
  j["displayName"] = a.displayName ? json(*a.displayName) : json(nullptr);
  return j;
}

void BackendServer::Impl::Login(const httplib::Request& req, httplib::Response& res) {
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
  std::optional<LoginRecord> login;
  if (create && s.newAccountsPerHourPerAddress > 0) {
    // Only a login that would create an account counts against the address's new accounts.
    login = storage->LoginDevice(*title, digest, false, "", now);
    if (!login && Limited(res, "new-accounts:" + AddressGroup(req.remote_addr), s.newAccountsPerHourPerAddress, 3600 * 1000)) return;
  }
  if (!login) login = storage->LoginDevice(*title, digest, create, RandomHex(8), now);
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

void BackendServer::Impl::AccountInfo(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (account) Reply(res, 200, AccountJson(*account));
}

void BackendServer::Impl::DisplayName(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (!account) return;
  auto body = Body(req, res);
  if (!body) return;
  auto raw = Str(*body, "displayName");
  if (!raw) {
    Refuse(res, 400, "InvalidRequest", "displayName must be a string.");
    return;
  }
  // The check yields two strings: the name as it will be stored and shown, and the key that is
  // passed to storage beside it.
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
    // The account was there when Authorize ran, but it can vanish before this write.
    case WriteOutcome::NotFound: Refuse(res, 404, "AccountNotFound", "The account no longer exists."); return;
    case WriteOutcome::Failed: Unavailable(res); return;
  }
}

void BackendServer::Impl::Unlink(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (!account) return;
  auto body = Body(req, res);
  if (!body) return;
  auto device = Str(*body, "deviceId");
  if (!device || !Printable(*device, 128)) {
    Refuse(res, 400, "InvalidDeviceId", "The device id must be 1 to 128 visible ASCII characters.");
    return;
  }
  // The digest must be built exactly as in Login, title, colon, device, or no link would match.
  // The title comes from the account, not from the body.
  switch (storage->UnlinkDevice(account->titleId, Sha256Hex(account->titleId + ":" + *device), account->playerId)) {
    case WriteOutcome::Ok: Reply(res, 200, json::object()); return;
    case WriteOutcome::Failed: Unavailable(res); return;
    default: Refuse(res, 404, "DeviceNotLinked", "This device is not linked to the account."); return;
  }
}

void BackendServer::Impl::Statistics(const httplib::Request& req, httplib::Response& res) {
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
  if (!values.empty() && s.maxStatisticsPerAccount > 0) {
    auto held = storage->Statistics(account->playerId);
    if (!held) return Unavailable(res);
    std::set<std::string> fresh;
    for (const auto& v : values)
      if (!held->count(v.first)) fresh.insert(v.first);
    if (held->size() + fresh.size() > size_t(s.maxStatisticsPerAccount)) {
      Refuse(res, 400, "TooManyStatistics",
             "An account keeps at most " + std::to_string(s.maxStatisticsPerAccount) + " statistics.");
      return;
    }
  }
  if (storage->UpdateStatistics(account->playerId, values) != WriteOutcome::Ok) return Unavailable(res);
  Reply(res, 200, json{{"updated", values.size()}});
}

void BackendServer::Impl::Logout(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (!account) return;
  // Revocation goes by player id, not by the single ticket presented.
  if (storage->RevokeTickets(account->playerId) == WriteOutcome::Failed) return Unavailable(res);
  Reply(res, 200, json::object());
}

}  // namespace pelangi::backend
