/*
 * Turns claims into a dot-separated string that ends in a keyed MAC, and accepts such a string
 * back only when the MAC recomputed with the same key matches. Issuing and reading both go through
 * Sign, so a change to it or to the field order makes tickets already handed out unreadable. No
 * state is kept between calls; the key comes in with each one. The random and digest helpers use
 * the same lowercase hex encoding as the MAC.
 */
#include "server/backend/tickets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace pelangi::backend {
namespace {

std::string Hex(const unsigned char* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) out += digits[data[i] >> 4], out += digits[data[i] & 15];
  return out;
}

std::string Sign(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
       mac, &len);
  return Hex(mac, len);
}

// The whole string must be a number that fits: "12" passes, while "", "12x" and an overflowing
// value fail.
bool ToInt(const std::string& s, int64_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// Neither id may contain a dot: ReadTicket would then count more than four parts and turn the
// ticket down.
std::string IssueTicket(const std::string& key, const TicketClaims& c) {
  const std::string body =
      c.playerId + "." + c.titleId + "." + std::to_string(c.generation) + "." + std::to_string(c.expiresMs);
  return body + "." + Sign(key, body);
}

std::optional<TicketClaims> ReadTicket(const std::string& key, const std::string& ticket) {
  if (ticket.size() > 512) return std::nullopt;
  // The MAC is hex and holds no dot, so the last dot is where the signed body ends.
  const size_t lastDot = ticket.rfind('.');
  if (lastDot == std::string::npos) return std::nullopt;
  const std::string body = ticket.substr(0, lastDot), mac = ticket.substr(lastDot + 1);
  const std::string expected = Sign(key, body);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, but needs equal lengths, hence
  // the size check first.
  if (mac.size() != expected.size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = body.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(body.substr(start, dot - start));
  parts.push_back(body.substr(start));
  TicketClaims c;
  if (parts.size() != 4 || !ToInt(parts[2], c.generation) || !ToInt(parts[3], c.expiresMs)) return std::nullopt;
  c.playerId = parts[0];
  c.titleId = parts[1];
  return c;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // Failure gives an empty string, which a caller must tell apart from a usable value.
  if (RAND_bytes(buf.data(), int(bytes)) != 1) return {};
  return Hex(buf.data(), bytes);
}

std::string Sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return Hex(md, len);
}

}  // namespace pelangi::backend
