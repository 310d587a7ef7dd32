/*
 * Turns tagged values, value lists and property maps into bytes and back, and splits host and port
 * text. Writer puts a tag byte ahead of the payload and Reader picks the decoding from it, so
 * their switches, SkipValue's included, must change together. Lengths and counts travel as
 * varints, which Reader holds to the caller's limits before it builds storage. A fault latches in
 * Reader, so a caller may run several reads and test the outcome once.
 */
#include "protocol/wire.h"

#include <charconv>

namespace pelangi::wire {

// The case numbers are positions in NetValue's list of alternatives. Reordering that list without
// this switch makes std::get throw or sends the wrong tag.
void Writer::Value(const NetValue& v) {
  switch (v.index()) {
    case 0:
      U8(uint8_t(Tag::Null));
      break;
    case 1:
      U8(uint8_t(std::get<bool>(v) ? Tag::True : Tag::False));
      break;
    case 2:
      U8(uint8_t(Tag::Int32)), I32(std::get<int32_t>(v));
      break;
    case 3:
      U8(uint8_t(Tag::Int64)), I64(std::get<int64_t>(v));
      break;
    case 4:
      U8(uint8_t(Tag::Float)), F32(std::get<float>(v));
      break;
    case 5:
      U8(uint8_t(Tag::Double)), F64(std::get<double>(v));
      break;
    case 6:
      U8(uint8_t(Tag::String)), Str(std::get<std::string>(v));
      break;
    case 7:
      U8(uint8_t(Tag::Vec3)), Vec3(std::get<glm::vec3>(v));
      break;
    case 8:
      U8(uint8_t(Tag::Quat)), Quat(std::get<glm::quat>(v));
      break;
    case 9: {
      auto& b = std::get<NetBytes>(v);
      U8(uint8_t(Tag::Bytes)), VarU(b.size()), Raw(b.data(), b.size());
      break;
    }
  }
}

void Writer::Values(const std::vector<NetValue>& vs) {
  VarU(vs.size());
  for (auto& v : vs) Value(v);
}

void Writer::Props(const NetProperties& p) {
  VarU(p.size());
  for (auto& [k, v] : p) {
    Str(k);
    Value(v);
  }
}

// Gathers seven bits from each byte, lowest group first, until a byte without the high bit. AC 02
// gives 0x2C + (2 << 7) = 44 + 256 = 300.
uint64_t Reader::VarU() {
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p_ == end_) {
      Fail();
      return 0;
    }
    uint8_t b = *p_++;
    v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  // Reached after ten bytes (shifts 0 to 63) that all had the continuation bit set.
  Fail();
  return 0;
}

uint32_t Reader::Count(uint32_t max) {
  uint64_t v = VarU();
  if (v > max) {
    Fail();
    return 0;
  }
  return uint32_t(v);
}

std::string Reader::Str(size_t maxLen) {
  uint64_t n = VarU();
  // The comparison is made in 64 bits before p_ moves, so a huge length cannot push the cursor
  // past end_.
  if (failed_ || n > maxLen || n > remaining()) {
    Fail();
    return {};
  }
  std::string s(reinterpret_cast<const char*>(p_), size_t(n));
  p_ += n;
  return s;
}

bool Reader::Value(NetValue& out, size_t maxLen) {
  // At the end of the buffer U8 fails and gives 0, which is Tag::Null: out becomes null, but the
  // result is still false.
  switch (Tag(U8())) {
    case Tag::Null:
      out = std::monostate{};
      break;
    case Tag::False:
      out = false;
      break;
    case Tag::True:
      out = true;
      break;
    case Tag::Int32:
      out = I32();
      break;
    case Tag::Int64:
      out = I64();
      break;
    case Tag::Float:
      out = F32();
      break;
    case Tag::Double:
      out = F64();
      break;
    case Tag::String:
      out = Str(maxLen);
      break;
    case Tag::Vec3:
      out = Vec3();
      break;
    case Tag::Quat:
      out = Quat();
      break;
    case Tag::Bytes: {
      uint64_t n = VarU();
      if (failed_ || n > maxLen || n > remaining()) {
        Fail();
        break;
      }
      out = NetBytes(p_, p_ + n);
      p_ += n;
      break;
    }
    default:
      Fail();
  }
  return !failed_;
}

bool Reader::SkipValue(size_t maxLen) {
  switch (Tag(U8())) {
    case Tag::Null:
    case Tag::False:
    case Tag::True:
      break;
    case Tag::Int32:
    case Tag::Float:
      Fixed<uint32_t>();
      break;
    case Tag::Int64:
    case Tag::Double:
      Fixed<uint64_t>();
      break;
    case Tag::Vec3:
      Fixed<uint32_t>(), Fixed<uint64_t>();
      break;
    case Tag::Quat:
      Fixed<uint64_t>(), Fixed<uint64_t>();
      break;
    case Tag::String:
    case Tag::Bytes: {
      uint64_t n = VarU();
      if (failed_ || n > maxLen || n > remaining())
        Fail();
      else
        p_ += n;
      break;
    }
    default:
      Fail();
  }
  return !failed_;
}

bool Reader::Values(std::vector<NetValue>& out, uint32_t maxCount, size_t maxLen) {
  uint32_t n = Count(maxCount);
  out.clear();
  out.reserve(n);
  for (uint32_t i = 0; i < n && !failed_; ++i) {
    out.emplace_back();
    Value(out.back(), maxLen);
  }
  return !failed_;
}

// Adds to what out already holds, unlike Values, which clears first; a repeated key takes the
// later value. Pairs read before a fault stay in out.
bool Reader::Props(NetProperties& out, uint32_t maxCount, size_t maxLen) {
  uint32_t n = Count(maxCount);
  for (uint32_t i = 0; i < n && !failed_; ++i) {
    std::string k = Str(maxLen);
    NetValue v;
    if (!Value(v, maxLen)) break;
    out[std::move(k)] = std::move(v);
  }
  return !failed_;
}

size_t EncodedSize(const NetProperties& p) {
  Writer w;
  w.Props(p);
  return w.size();
}

bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port, bool allowZeroPort) {
  // Searching from the right leaves the colons of an IPv6 address in the host part. host and port
  // are written only once all checks have passed.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);  // [::1]:27700
  unsigned value = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto r = std::from_chars(first, last, value);
  // r.ptr must reach the end, or "80x" would pass as 80. The range test comes before the
  // narrowing, which would turn 65536 into 0.
  if (r.ec != std::errc() || r.ptr != last || value > 65535 || (value == 0 && !allowZeroPort))
    return false;
  for (char c : h)
    if (c <= ' ' || c == '/' || c == '@') return false;
  host = h;
  port = uint16_t(value);
  return true;
}

}  // namespace pelangi::wire
