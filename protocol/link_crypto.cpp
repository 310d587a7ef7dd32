/*
 * Seals and opens the messages of one connection. Seal takes the channel's next count, makes the
 * nonce from it and writes ciphertext and tag; Open finds the same count from its own counter or
 * from the two bytes up front, and moves its counters only once the tag holds. Both ends need the
 * same salt, with one's send key as the other's receive key, and reliable messages must be opened
 * in the order they were sealed.
 */
#include "protocol/link_crypto.h"

#include <sodium.h>

#include <cstring>

namespace pelangi::connect {

namespace {
constexpr size_t kTag = crypto_aead_chacha20poly1305_ietf_ABYTES;
static_assert(kTag == 16);

// A hash of the salt keyed with the token's key: a new salt gives a new key, so counts can start
// at 0 again.
Key Stretch(const Key& k, const uint8_t* salt) {
  Key out{};
  crypto_generichash(out.data(), out.size(), salt, kSaltBytes, k.data(), k.size());
  return out;
}

// Both channels seal under one key, so the channel byte keeps their equal counts from sharing a
// nonce.
void Nonce(uint8_t channel, uint64_t count, uint8_t* nonce) {
  std::memset(nonce, 0, crypto_aead_chacha20poly1305_ietf_NPUBBYTES);
  nonce[0] = channel;
  for (int i = 0; i < 8; ++i) nonce[4 + i] = uint8_t(count >> (8 * i));
}
}  // namespace

LinkCrypto::LinkCrypto(const Key& send, const Key& receive, const uint8_t* salt) {
  if (sodium_init() < 0) return;
  send_ = Stretch(send, salt);
  receive_ = Stretch(receive, salt);
}

void LinkCrypto::RandomSalt(uint8_t* salt) {
  if (sodium_init() >= 0) randombytes_buf(salt, kSaltBytes);
}

void LinkCrypto::Seal(uint8_t channel, const uint8_t* data, size_t size,
                      std::vector<uint8_t>& out) {
  const bool stream = channel != 0;
  const uint64_t count = sent_[stream]++;
  uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES];
  Nonce(uint8_t(stream), count, nonce);
  const size_t head = stream ? kStreamCountBytes : 0;
  out.resize(head + size + kTag);
  for (size_t i = 0; i < head; ++i) out[i] = uint8_t(count >> (8 * i));
  unsigned long long n = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + head, &n, data, size, nullptr, 0,
                                            nullptr, nonce, send_.data());
}

LinkCrypto::Opened LinkCrypto::Open(uint8_t channel, const uint8_t* data, size_t size,
                                    std::vector<uint8_t>& out) {
  const bool stream = channel != 0;
  const size_t head = stream ? kStreamCountBytes : 0;
  if (size < head + kTag) return Opened::Forged;
  uint64_t count = reliableNext_;
  if (stream) {
    // The full count from its low 16 bits: the one nearest the highest read so far (a stream
    // message 32,768 behind the newest is long stale anyway).
    const uint64_t low = uint64_t(data[0]) | uint64_t(data[1]) << 8;
    // With base 65540 and low 0xFFFE the first guess is 131070, too far ahead, so it drops to
    // 65534.
    const uint64_t base = streamHighest_;
    count = (base & ~uint64_t(0xFFFF)) | low;
    if (count + (1u << 15) < base) count += 1u << 16;
    else if (count > base + (1u << 15) && count >= (1u << 16)) count -= 1u << 16;
    if (count < streamHighest_) {
      const uint64_t back = streamHighest_ - 1 - count;
      if (back >= 64 || (streamWindow_ >> back & 1)) return Opened::Replayed;
    }
  }
  uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES];
  Nonce(uint8_t(stream), count, nonce);
  out.resize(size - head - kTag);
  unsigned long long n = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), &n, nullptr, data + head, size - head,
                                                nullptr, 0, nonce, receive_.data()) != 0)
    return Opened::Forged;
  if (!stream) {
    ++reliableNext_;
  } else if (count >= streamHighest_) {
    // From highest 5, count 7 shifts by 3, leaving bits 1 and 2 clear so that 6 and 5 may still
    // arrive late. A shift by 64 or more is undefined, hence the zero.
    const uint64_t ahead = count + 1 - streamHighest_;
    streamWindow_ = (ahead >= 64 ? 0 : streamWindow_ << ahead) | 1;  // bit 0: the new highest
    streamHighest_ = count + 1;
  } else {
    streamWindow_ |= uint64_t(1) << (streamHighest_ - 1 - count);
  }
  return Opened::Ok;
}

}  // namespace pelangi::connect
