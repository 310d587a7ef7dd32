// Connect tokens: the account service's word that a player may enter a room service.
//
// The account service seals a token for one logged-in player and one room service with a key
// the two services share; the game carries it, unread, in its Hello; the room service opens it
// and admits the player under the name inside. Sealed with authenticated encryption
// (XChaCha20-Poly1305 from libsodium): a token cannot be read, altered or made without the key,
// and it carries the connection's two keys (client to server, server to client), which the
// account service also hands to the game beside the token, for the datagrams that follow.
//
//   u8 version (1), 24-byte nonce, sealed payload (the version byte is the additional data):
//   i64 expires (unix ms), i64 issued (unix ms), str player id, str display name,
//   str room service, 32-byte client-to-server key, 32-byte server-to-client key
//
// Shared by the account service, the room service and the game; stands on libsodium alone.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelangi::connect {

inline constexpr size_t kKeyBytes = 32;
inline constexpr uint8_t kTokenVersion = 1;
inline constexpr size_t kMaxTokenBytes = 1024;       // what a Hello may carry
inline constexpr int64_t kDefaultLifetimeMs = 60'000;  // long enough to connect, not to hoard
using Key = std::array<uint8_t, kKeyBytes>;

struct ConnectClaims {
  std::string playerId;
  std::string displayName;
  std::string service;  // the room service the token admits to (its name, or "HOST:PORT")
  int64_t expiresMs = 0;
  int64_t issuedMs = 0;
  Key clientToServer{}, serverToClient{};
};

enum class TokenError {
  None,
  Malformed,     // not a token of this version (short, long or of another layout)
  Unsealed,      // the seal does not hold: another key, or altered on the way
  Expired,       // past its expiry
  OtherService,  // sealed for another room service
};
const char* ToString(TokenError e);  // words for a log line or a refusal

// A fresh key from the system's secure random source.
Key RandomKey();
// The shared key as written in its setting: 64 hex digits (whitespace around them ignored).
std::optional<Key> ParseKey(std::string_view text);
std::string KeyHex(const Key& key);

// The shared key from its setting: the environment variable `envName` holds the key itself, or
// `fileEnvName` names a file that does (the file must not be readable by other users). Nothing
// set: nullopt with an empty error; a setting that cannot be used: nullopt with the reason
// (never the key).
std::optional<Key> LoadSharedKey(const char* envName, const char* fileEnvName, std::string* error);
std::optional<Key> LoadKeyFile(const std::string& path, std::string* error);
// The key of the services a game runs for itself: read from `path`, or made and written there
// (mode 0600, its folder created 0700) when the file is not there yet, so that every game of
// this user on the machine shares it without any set-up.
std::optional<Key> LoadOrCreateKeyFile(const std::string& path, std::string* error);

std::vector<uint8_t> SealToken(const Key& shared, const ConnectClaims& claims);
// Opens a token for `service` at `nowMs` (unix ms). On success fills `out`.
TokenError OpenToken(const Key& shared, const uint8_t* data, size_t size, std::string_view service,
                     int64_t nowMs, ConnectClaims& out);

int64_t UnixMs();  // the wall clock tokens are dated by

// The token and keys travel in JSON as standard base64.
std::string ToBase64(const uint8_t* data, size_t size);
inline std::string ToBase64(const std::vector<uint8_t>& v) { return ToBase64(v.data(), v.size()); }
inline std::string ToBase64(const Key& k) { return ToBase64(k.data(), k.size()); }
std::optional<std::vector<uint8_t>> FromBase64(std::string_view text);

}  // namespace pelangi::connect
