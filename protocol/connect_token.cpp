/*
 * Seals a set of claims into an encrypted connect token and opens it again on the other side, both
 * with the same shared key. That key comes from hex text in an environment variable or a private
 * file, and the file can be created on first use. A sealed token is a version byte, a random
 * nonce, then the encrypted claims with their authentication tag. Opening undoes this in the same
 * order and hands out claims only after the seal, layout, service and expiry have passed. The
 * Base64 pair carries the binary token as text.
 */
#include "protocol/connect_token.h"

#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "protocol/wire.h"

namespace pelangi::connect {

namespace {
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kSealBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t kMaxFieldBytes = 256;
// The cipher takes the key as a bare pointer, so a Key of another size would be read wrongly
// without a compile error.
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kKeyBytes);

bool Ready() {
  // The static runs sodium_init once, even with several threads calling. It returns 1 when the
  // library was already initialised, hence the test for >= 0.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

const char* ToString(TokenError e) {
  switch (e) {
    case TokenError::None:
      return "valid";
    case TokenError::Malformed:
      return "not a connect token";
    case TokenError::Unsealed:
      return "connect token not sealed by the account service (another key, or altered)";
    case TokenError::Expired:
      return "connect token expired";
    case TokenError::OtherService:
      return "connect token for another room service";
  }
  return "?";
}

Key RandomKey() {
  Key k{};
  if (Ready()) randombytes_buf(k.data(), k.size());
  return k;
}

// Surrounding whitespace is trimmed, so the newline that ends a created key file does no harm.
// Whitespace between digits is refused.
std::optional<Key> ParseKey(std::string_view text) {
  while (!text.empty() && std::isspace(uint8_t(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(uint8_t(text.back()))) text.remove_suffix(1);
  if (text.size() != 2 * kKeyBytes) return std::nullopt;
  Key k{};
  for (size_t i = 0; i < kKeyBytes; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // High digit first: "a3" gives 10 << 4 | 3 = 163.
    k[i] = uint8_t(hi << 4 | lo);
  }
  return k;
}

std::string KeyHex(const Key& key) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t b : key) s += d[b >> 4], s += d[b & 15];
  return s;
}

std::optional<Key> LoadKeyFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Key> {
    if (error) *error = why;
    return std::nullopt;
  };
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return fail("the connect key file " + path + " cannot be read");
  // Any group or other permission bit refuses the file: 0600 and 0400 pass, 0640 does not.
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    return fail("the connect key file " + path +
                " is open to other users; make it readable by this user only (chmod 600)");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // Catches a failed open. An empty file gets past this and is refused by ParseKey for its length.
  if (!in) return fail("the connect key file " + path + " cannot be read");
  auto key = ParseKey(text.str());
  if (!key) return fail("the connect key file " + path + " does not hold 64 hex digits");
  return key;
}

// Every path ends in LoadKeyFile, so the key returned is the one on disk, never one held only in
// memory.
std::optional<Key> LoadOrCreateKeyFile(const std::string& path, std::string* error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // Its folders, each made for this user alone where it is missing.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
      mkdir(path.substr(0, slash).c_str(), 0700);
    const Key key = RandomKey();
    const std::string text = KeyHex(key) + "\n";
    // Written under another name and moved in: a second game never reads half a key, and of two
    // games making one at once the first to move in wins (both then read that one).
    const std::string tmp = path + ".new" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return LoadKeyFile(path, error);
    // The data is flushed before the file gets its final name, so that name never stands for a
    // partly written key.
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    close(fd);
    // link fails if the path already exists, where rename would replace it and leave two games
    // holding different keys.
    if (!ok || link(tmp.c_str(), path.c_str()) != 0) {
      unlink(tmp.c_str());
      return LoadKeyFile(path, error);
    }
    unlink(tmp.c_str());
  }
  return LoadKeyFile(path, error);
}

// The variable holding the key wins over the one naming a file, and a malformed key does not fall
// back to the file. With neither set, the result is empty and so is the error, which tells "not
// configured" from "wrong".
std::optional<Key> LoadSharedKey(const char* envName, const char* fileEnvName,
                                 std::string* error) {
  if (error) error->clear();
  if (const char* v = std::getenv(envName); v && *v) {
    auto key = ParseKey(v);
    if (!key && error) *error = std::string(envName) + " does not hold 64 hex digits";
    return key;
  }
  if (const char* f = std::getenv(fileEnvName); f && *f) return LoadKeyFile(f, error);
  return std::nullopt;
}

int64_t UnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The field order must match the reads in OpenToken. The two keys go last, raw and without a
// length.
std::vector<uint8_t> SealToken(const Key& shared, const ConnectClaims& c) {
  if (!Ready()) return {};
  wire::Writer plain;
  plain.I64(c.expiresMs);
  plain.I64(c.issuedMs);
  plain.Str(c.playerId);
  plain.Str(c.displayName);
  plain.Str(c.service);
  plain.Raw(c.clientToServer.data(), kKeyBytes);
  plain.Raw(c.serverToClient.data(), kKeyBytes);
  // With a 24-byte nonce and a 16-byte tag, 100 bytes of claims make a token of 1 + 24 + 100 + 16
  // = 141 bytes.
  std::vector<uint8_t> out(1 + kNonceBytes + plain.size() + kSealBytes);
  out[0] = kTokenVersion;
  randombytes_buf(out.data() + 1, kNonceBytes);
  unsigned long long sealed = 0;
  // The version byte is passed as additional data: it stays readable, but changing it makes
  // decryption fail.
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + 1 + kNonceBytes, &sealed,
                                             plain.bytes().data(), plain.size(), out.data(), 1,
                                             nullptr, out.data() + 1, shared.data());
  sodium_memzero(plain.bytes().data(), plain.size());
  out.resize(1 + kNonceBytes + size_t(sealed));
  return out;
}

TokenError OpenToken(const Key& shared, const uint8_t* data, size_t size, std::string_view service,
                     int64_t nowMs, ConnectClaims& out) {
  // The size is tested before data[0] is read, and the lower bound keeps the subtraction below
  // from wrapping round.
  if (!Ready() || size < 1 + kNonceBytes + kSealBytes || size > kMaxTokenBytes ||
      data[0] != kTokenVersion)
    return TokenError::Malformed;
  std::vector<uint8_t> plain(size - 1 - kNonceBytes - kSealBytes);
  unsigned long long n = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &n, nullptr, data + 1 + kNonceBytes,
                                                 size - 1 - kNonceBytes, data, 1, data + 1,
                                                 shared.data()) != 0)
    return TokenError::Unsealed;
  wire::Reader r(plain.data(), size_t(n));
  ConnectClaims c;
  c.expiresMs = r.I64();
  c.issuedMs = r.I64();
  c.playerId = r.Str(kMaxFieldBytes);
  c.displayName = r.Str(kMaxFieldBytes);
  c.service = r.Str(kMaxFieldBytes);
  // Exactly two keys must remain, so both missing and surplus bytes are refused before the copies.
  if (r.remaining() != 2 * kKeyBytes) r.Fail();
  if (!r.failed()) {
    std::memcpy(c.clientToServer.data(), r.cursor(), kKeyBytes);
    std::memcpy(c.serverToClient.data(), r.cursor() + kKeyBytes, kKeyBytes);
  }
  // Wiped before any of the returns below, so the session keys do not linger in freed memory on a
  // refusal either.
  sodium_memzero(plain.data(), plain.size());
  if (r.failed()) return TokenError::Malformed;  // sealed by the key but not of this layout
  // A token that is both expired and for another service reports OtherService. Expiry is
  // inclusive: at expiresMs itself the token is already refused. The caller's claims stay
  // untouched on every error.
  if (c.service != service) return TokenError::OtherService;
  if (nowMs >= c.expiresMs) return TokenError::Expired;
  out = std::move(c);
  return TokenError::None;
}

std::string ToBase64(const uint8_t* data, size_t size) {
  if (!Ready()) return {};
  // The encoded length counts the terminating zero: 3 bytes need 5 characters here, cut back to 4
  // below.
  std::string s(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(s.data(), s.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::optional<std::vector<uint8_t>> FromBase64(std::string_view text) {
  if (!Ready()) return std::nullopt;
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t n = 0;
  const char* end = nullptr;
  // Decoding stops at the first foreign character and reports where through end, so text with
  // anything left over is refused, a trailing newline included.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &n, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(n);
  return out;
}

}  // namespace pelangi::connect
