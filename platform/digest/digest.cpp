/*
 * Hashes the input with OpenSSL's one-shot EVP call and returns the sixteen raw bytes, or all
 * zeros when that fails.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

namespace pelangi {

std::array<uint8_t, 16> Digest::Md5(std::string_view bytes) {
  std::array<uint8_t, 16> out{};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) == 1 && len == out.size())
    for (unsigned int i = 0; i < len; ++i) out[i] = md[i];
  return out;
}

}  // namespace pelangi
