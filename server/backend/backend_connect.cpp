// The connect token: the account service's word to a room service that the holder of a session
// is this player, under this display name (protocol/connect_token.h).
#include "protocol/connect_token.h"
#include "server/backend/backend_server_impl.h"

namespace pelangi::backend {
using namespace api;

// Turns a logged-in session into a sealed token for one named room service. Authorize and Body
// each write their own refusal, so the method just returns when either comes back empty. The
// claims, with two fresh random keys among them, are sealed under the configured connect key, and
// the same two keys go back to the client beside the token.
void BackendServer::Impl::ConnectToken(const httplib::Request& req, httplib::Response& res) {
  auto account = Authorize(req, res);
  if (!account) return;
  auto body = Body(req, res);
  if (!body) return;
  auto service = Str(*body, "roomService");
  if (!service || !Printable(*service, 255)) {
    Refuse(res, 400, "InvalidRequest",
           "roomService must name the room service, 1 to 255 visible characters.");
    return;
  }
  if (!s.connectKey) {
    Refuse(res, 503, "ConnectTokensUnavailable",
           "Online play is not set up on this service; try again later.");
    return;
  }
  if (!account->displayName || account->displayName->empty()) {
    Refuse(res, 409, "NoDisplayName", "Choose a display name before playing online.");
    return;
  }
  connect::ConnectClaims c;
  c.playerId = account->playerId;
  c.displayName = *account->displayName;
  c.service = *service;
  // Both times come from one reading of the clock, so the token's life is exactly
  // connectTokenLifetimeMs: issued at 1,000,000 with 60,000 allowed, it expires at 1,060,000.
  c.issuedMs = Now();
  c.expiresMs = c.issuedMs + s.connectTokenLifetimeMs;
  c.clientToServer = connect::RandomKey();
  c.serverToClient = connect::RandomKey();
  const std::vector<uint8_t> token = connect::SealToken(*s.connectKey, c);
  Reply(res, 200,
        json{{"token", connect::ToBase64(token)},
             {"clientToServerKey", connect::ToBase64(c.clientToServer)},
             {"serverToClientKey", connect::ToBase64(c.serverToClient)},
             {"playerId", c.playerId},
             {"displayName", c.displayName},
             {"roomService", c.service},
             {"expires", c.expiresMs}});
}

}  // namespace pelangi::backend
