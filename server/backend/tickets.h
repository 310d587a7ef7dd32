// Session tickets: signed, so that any service process sharing the database can check one
// without a session table, and revocable per account (logout moves the account to a new ticket
// generation, which every earlier ticket lacks).
//
//   <playerId>.<titleId>.<generation>.<expiresMs>.<HMAC-SHA256 of the rest, hex>
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pelangi::backend {

struct TicketClaims {
  std::string playerId;
  std::string titleId;
  int64_t generation = 0;
  int64_t expiresMs = 0;
};

std::string IssueTicket(const std::string& key, const TicketClaims& claims);
// The claims of a well-formed ticket with a correct signature (expiry is the caller's check).
std::optional<TicketClaims> ReadTicket(const std::string& key, const std::string& ticket);

std::string RandomHex(size_t bytes);  // from the system's secure random source
std::string Sha256Hex(const std::string& data);

}  // namespace pelangi::backend
