// Message digests for game code (development aids; nothing here is for passwords).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace pelangi {

class Digest {
 public:
  static std::array<uint8_t, 16> Md5(std::string_view bytes);
};

}  // namespace pelangi
