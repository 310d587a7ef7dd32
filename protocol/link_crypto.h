// Sealed room traffic: after its Hello, every message of a player admitted on a connect token
// travels sealed with the connection's keys (ChaCha20-Poly1305 from libsodium), so that nobody on
// the way reads a password or a chat line, alters a message or plays an old one again.
//
// The keys of the token are stretched with a salt the client picks for each connection (sent in
// its Hello), so that the lobby and each worker it is sent to seal under keys of their own. Each
// channel counts its messages: the nonce is the channel and its count. On the reliable channel
// (ENet delivers it in order, once) the count is implied, so a sealed message costs 16 bytes
// (the tag); on the stream channel (unsequenced) the low 2 bytes of the count go before it (18
// bytes) and the receiver keeps a window of the last 64 counts, dropping what it read already or
// what is older than the window.
#pragma once
#include <cstdint>
#include <vector>

#include "protocol/connect_token.h"

namespace pelangi::connect {

inline constexpr size_t kSaltBytes = 16;

class LinkCrypto {
 public:
  // `send` and `receive` are the token's keys as this side uses them (a client sends with the
  // client-to-server key), stretched with the connection's salt.
  LinkCrypto(const Key& send, const Key& receive, const uint8_t* salt);
  static void RandomSalt(uint8_t* salt);

  // Seals a message for a channel (0 reliable, 1 stream) into out.
  void Seal(uint8_t channel, const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  enum class Opened { Ok, Forged, Replayed };
  // Opens a sealed message; Forged: not sealed with the key (altered, made up, out of order);
  // Replayed: a stream message read already or older than the window.
  Opened Open(uint8_t channel, const uint8_t* data, size_t size, std::vector<uint8_t>& out);

  static constexpr size_t kStreamCountBytes = 2;
  static constexpr size_t kReliableOverhead = 16, kStreamOverhead = 16 + kStreamCountBytes;

 private:
  Key send_{}, receive_{};
  uint64_t sent_[2] = {0, 0};
  uint64_t reliableNext_ = 0;           // the count the next reliable message must have
  uint64_t streamHighest_ = 0;          // the highest stream count read, plus one (0: none yet)
  uint64_t streamWindow_ = 0;           // bit i: count streamHighest_ - 1 - i was read
};

}  // namespace pelangi::connect
