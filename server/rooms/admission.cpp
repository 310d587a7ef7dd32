// Admission and the right to act on others: who a client is (its connect token from the account
// service, or a guest where the server admits them) and how often it may be refused a remote
// call before it is dropped.
#include "protocol/connect_token.h"
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

namespace {
constexpr double kCallRefusalWindowSeconds = 10;
}

bool RoomServer::Impl::Admit(Client& c, Reader& r, const std::string& nick) {
  uint32_t n = r.Count(connect::kMaxTokenBytes);
  if (r.failed() || r.remaining() < n) {
    r.Fail();
    return false;
  }
  const uint8_t* token = r.cursor();
  for (uint32_t i = 0; i < n; ++i) r.U8();
  uint8_t salt[connect::kSaltBytes] = {};
  if (n > 0)  // the connection's salt for its sealed link
    for (uint8_t& b : salt) b = r.U8();
  if (r.failed()) return false;
  auto refuse = [&](const std::string& why, const std::string& told) {
    Log::Warning("[rooms] refused connection from " + c.who + ": " + why);
    CountRefusal();
    {
      std::lock_guard<std::mutex> l(statsMu);
      ++st.tokensRefused;
    }
    Bye(c, DisconnectCause::NotAdmitted, told);
    return false;
  };
  auto asGuest = [&]() {
    if (nick.size() > s.maxNicknameLength)
      return refuse("guest nickname of " + std::to_string(nick.size()) + " bytes",
                    "nickname longer than " + std::to_string(s.maxNicknameLength));
    c.nick = nick;
    c.guest = true;
    c.playerId.clear();
    return true;
  };
  if (n == 0) {
    if (s.allowGuests) return asGuest();
    return refuse("no connect token, and this server admits no guests",
                  "sign in to play online: the game could not get a pass from the account "
                  "service");
  }
  if (!s.connectKey)  // the game expects its link sealed: it cannot come in as a guest
    return refuse("a connect token, but this server has no connect key set",
                  "this room service is not set up to admit players of the account service");
  connect::ConnectClaims claims;
  const std::string& service = s.serviceName.empty() ? publicAddress : s.serviceName;
  int64_t nowMs = s.wallClockMs ? s.wallClockMs() : connect::UnixMs();
  connect::TokenError e = connect::OpenToken(*s.connectKey, token, n, service, nowMs, claims);
  if (e != connect::TokenError::None) {
    std::string told = e == connect::TokenError::Expired
                           ? "your pass for online play ran out; connect again"
                           : "the account service's pass for online play is not valid here";
    return refuse(connect::ToString(e), told);
  }
  if (usedTokens.size() >= 4096)
    std::erase_if(usedTokens, [&](const auto& u) { return u.second <= nowMs; });
  if (!usedTokens.emplace(std::string(token, token + n), claims.expiresMs).second)
    return refuse("connect token used already", "this pass was used already; connect again");
  c.nick = claims.displayName;
  c.playerId = claims.playerId;
  c.guest = false;
  // From here on every message both ways is sealed, the Welcome first.
  c.link = std::make_unique<connect::LinkCrypto>(claims.serverToClient, claims.clientToServer, salt);
  return true;
}

bool RoomServer::Impl::CountRefusedCall(Client& c) {
  {
    std::lock_guard<std::mutex> l(statsMu);
    ++st.callsRefused;
  }
  double now = Now();
  if (now - c.callRefusalsSince >= kCallRefusalWindowSeconds) {
    c.callRefusalsSince = now;
    c.callRefusals = 0;
  }
  if (++c.callRefusals <= s.maxRefusedCalls) return false;
  Drop(c, DisconnectCause::DisconnectByServerLogic,
       "more than " + std::to_string(s.maxRefusedCalls) + " refused remote calls in " +
           ToText(kCallRefusalWindowSeconds) + " s");
  return true;
}

}  // namespace pelangi::rooms
