// Connect tokens: what the account service seals, the room service opens only with the shared
// key, for itself, before the expiry, and exactly as sealed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "protocol/connect_token.h"

using namespace pelangi::connect;

namespace {

// The times are fixed, so a test passes "now" itself and reads no clock: the claims live 60,000
// ms, from 1,000,000 to 1,060,000. Both direction keys are random on each call, so a test that
// compares them afterwards has to keep the value it sealed.
ConnectClaims Claims() {
  ConnectClaims c;
  c.playerId = "1F0C33A2";
  c.displayName = "Rina Putri";
  c.service = "127.0.0.1:27700";
  c.issuedMs = 1'000'000;
  c.expiresMs = 1'060'000;
  c.clientToServer = RandomKey();
  c.serverToClient = RandomKey();
  return c;
}

TEST(ConnectToken, OpensOnlyWithTheKeyForTheServiceBeforeExpiry) {
  const Key key = RandomKey();
  const ConnectClaims sealed = Claims();
  const std::vector<uint8_t> token = SealToken(key, sealed);
  ASSERT_FALSE(token.empty());
  EXPECT_LT(token.size(), 256u);

  std::vector<uint8_t> truncated(token.begin(), token.end() - 1);
  std::vector<uint8_t> oldVersion = token;
  // A changed version byte is expected to give Malformed, not Unsealed, which is why it has a row
  // of its own and the altering loop below starts at byte 1.
  oldVersion[0] = 0;
  // The two valid-key rows fix the edge of the expiry: at 1,059,999 the token still opens, and at
  // 1,060,000, equal to expiresMs, it is already Expired.
  struct Case {
    const char* what;
    Key key;
    std::vector<uint8_t> bytes;
    std::string service;
    int64_t now;
    TokenError want;
  } cases[] = {
      {"valid", key, token, "127.0.0.1:27700", 1'059'999, TokenError::None},
      {"expired", key, token, "127.0.0.1:27700", 1'060'000, TokenError::Expired},
      {"wrong key", RandomKey(), token, "127.0.0.1:27700", 1'000'000, TokenError::Unsealed},
      {"other server", key, token, "127.0.0.1:27701", 1'000'000, TokenError::OtherService},
      {"truncated", key, truncated, "127.0.0.1:27700", 1'000'000, TokenError::Unsealed},
      {"other version", key, oldVersion, "127.0.0.1:27700", 1'000'000, TokenError::Malformed},
      {"empty", key, {}, "127.0.0.1:27700", 1'000'000, TokenError::Malformed},
  };
  for (auto& c : cases) {
    ConnectClaims out;
    EXPECT_EQ(OpenToken(c.key, c.bytes.data(), c.bytes.size(), c.service, c.now, out), c.want)
        << c.what;
    if (c.want == TokenError::None) {
      EXPECT_EQ(out.playerId, sealed.playerId);
      EXPECT_EQ(out.displayName, sealed.displayName);
      EXPECT_EQ(out.service, sealed.service);
      EXPECT_EQ(out.expiresMs, sealed.expiresMs);
      EXPECT_EQ(out.clientToServer, sealed.clientToServer);
      EXPECT_EQ(out.serverToClient, sealed.serverToClient);
    }
  }
  // Any altered byte breaks the seal (the version byte is sealed as additional data too).
  for (size_t i = 1; i < token.size(); ++i) {
    std::vector<uint8_t> altered = token;
    // XOR with a nonzero value changes the byte whatever it held, so no round can pass an
    // unaltered token.
    altered[i] ^= 0x20;
    ConnectClaims out;
    EXPECT_EQ(OpenToken(key, altered.data(), altered.size(), sealed.service, 1'000'000, out),
              TokenError::Unsealed)
        << "byte " << i;
  }
}

TEST(ConnectToken, KeySettingAndBase64) {
  const Key key = RandomKey();
  // Blanks and a newline around the key are accepted, as a key file may hold them, but one digit
  // too few or a character that is not hex is refused.
  EXPECT_EQ(ParseKey("  " + KeyHex(key) + "\n"), key);
  EXPECT_FALSE(ParseKey(KeyHex(key).substr(1)));
  EXPECT_FALSE(ParseKey(std::string(64, 'g')));

  const std::vector<uint8_t> bytes = SealToken(key, Claims());
  EXPECT_EQ(FromBase64(ToBase64(bytes)), bytes);
  EXPECT_FALSE(FromBase64("not base64!"));

  // A key file others can read is refused, with a reason that does not show the key.
  auto path = std::filesystem::temp_directory_path() / ("connect-key-" + std::to_string(getpid()));
  // The temporary stream closes at the end of this statement, so the key is on disk before it is
  // loaded.
  std::ofstream(path) << KeyHex(key) << "\n";
  // Set outright, because the mode of a new file depends on the umask.
  chmod(path.c_str(), 0644);
  std::string error;
  EXPECT_FALSE(LoadKeyFile(path, &error));
  EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  EXPECT_EQ(error.find(KeyHex(key)), std::string::npos);
  // Only the mode changes here, so the refusal above came from it and not from the contents.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(LoadKeyFile(path, &error), key) << error;
  std::filesystem::remove(path);
}

}  // namespace

#include "protocol/link_crypto.h"

namespace {

TEST(LinkCrypto, OpensWhatWasSealedOnceAndInsideTheWindow) {
  const Key up = RandomKey(), down = RandomKey();
  uint8_t salt[kSaltBytes];
  LinkCrypto::RandomSalt(salt);
  // The keys are crossed: what one end seals with, the other opens with. Both need the same salt.
  LinkCrypto client(up, down, salt), server(down, up, salt);
  const std::vector<uint8_t> msg{23, 1, 2, 3, 4};
  std::vector<uint8_t> out;
  // Each call moves the sender on by one message, so the order of calls decides which place a
  // message has.
  auto seal = [&](LinkCrypto& from, uint8_t channel) {
    std::vector<uint8_t> s;
    from.Seal(channel, msg.data(), msg.size(), s);
    return s;
  };
  // Reliable: in order, 16 bytes more; the same message again or altered does not open.
  auto r1 = seal(client, 0), r2 = seal(client, 0);
  EXPECT_EQ(r1.size(), msg.size() + LinkCrypto::kReliableOverhead);
  EXPECT_EQ(server.Open(0, r1.data(), r1.size(), out), LinkCrypto::Opened::Ok);
  EXPECT_EQ(out, msg);
  EXPECT_EQ(server.Open(0, r1.data(), r1.size(), out), LinkCrypto::Opened::Forged) << "again";
  auto altered = r2;
  altered[2] ^= 4;
  EXPECT_EQ(server.Open(0, altered.data(), altered.size(), out), LinkCrypto::Opened::Forged);
  // The altered copy must not use up the receiver's place in the order, or the genuine r2 would
  // fail here.
  EXPECT_EQ(server.Open(0, r2.data(), r2.size(), out), LinkCrypto::Opened::Ok);

  // Stream: 19 bytes more; late ones inside the window open once, the rest are replays.
  std::vector<std::vector<uint8_t>> s;
  for (int i = 0; i < 80; ++i) s.push_back(seal(client, 1));
  EXPECT_EQ(s[0].size(), msg.size() + LinkCrypto::kStreamOverhead);
  EXPECT_EQ(server.Open(1, s[70].data(), s[70].size(), out), LinkCrypto::Opened::Ok);
  EXPECT_EQ(server.Open(1, s[69].data(), s[69].size(), out), LinkCrypto::Opened::Ok) << "late";
  EXPECT_EQ(server.Open(1, s[69].data(), s[69].size(), out), LinkCrypto::Opened::Replayed);
  EXPECT_EQ(server.Open(1, s[70].data(), s[70].size(), out), LinkCrypto::Opened::Replayed);
  // The newest opened is 70, so 7 is 63 back and still fits, while 6 is 64 back and is reported as
  // Replayed though it was never opened.
  EXPECT_EQ(server.Open(1, s[7].data(), s[7].size(), out), LinkCrypto::Opened::Ok) << "63 back";
  EXPECT_EQ(server.Open(1, s[6].data(), s[6].size(), out), LinkCrypto::Opened::Replayed)
      << "past the window";
  auto forged = s[79];
  forged.back() ^= 1;
  EXPECT_EQ(server.Open(1, forged.data(), forged.size(), out), LinkCrypto::Opened::Forged);
  // The forgery of 79 must neither mark it as seen nor move the window, or the genuine one would
  // be refused.
  EXPECT_EQ(server.Open(1, s[79].data(), s[79].size(), out), LinkCrypto::Opened::Ok);
  // The count carried is 2 bytes: it goes on past them, a lost stretch included.
  int opened = 0, tried = 0;
  // Two bytes count to 65,536, so 140,000 messages wrap twice. Each loss is 100 in a row, longer
  // than the window, and 125,920 messages are tried.
  for (int i = 80; i < 140'000; ++i) {
    // Sealed before the skip, so the sender's count also advances for lost messages.
    auto m = seal(client, 1);
    if (i % 1000 >= 900) continue;  // lost on the way
    ++tried;
    opened += server.Open(1, m.data(), m.size(), out) == LinkCrypto::Opened::Ok;
  }
  EXPECT_EQ(opened, tried);
  // The other way, and another connection's salt, are other keys.
  auto back = seal(server, 0);
  EXPECT_EQ(client.Open(0, back.data(), back.size(), out), LinkCrypto::Opened::Ok);
  uint8_t other[kSaltBytes];
  LinkCrypto::RandomSalt(other);
  LinkCrypto stranger(down, up, other);
  auto r3 = seal(client, 0);
  EXPECT_EQ(stranger.Open(0, r3.data(), r3.size(), out), LinkCrypto::Opened::Forged);
}

}  // namespace
