/*
 * Turns lists of values into records without type tags and back. The sender derives a layout with
 * LayoutOf and announces it with WriteLayout; the receiver takes it in with ReadLayout and needs
 * that same layout for each record, since nothing in a record says what its bytes mean.
 * WriteRecord checks all values while it gathers the bit block, then writes block and body.
 * ReadRecord and SkipRecord share Parse, which walks the layout in the same order, so a change to
 * one side's order or encoding must be made on the other.
 */
#include "protocol/stream_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelangi::wire {

namespace {

constexpr float kQuatRange = 0.70710678f;  // the three smaller components lie within +-1/sqrt(2)
constexpr uint32_t kQuatSteps = 4095;      // 12 bits

// The layout's tag for a value: its wire tag, with both booleans listed as False.
uint8_t LayoutTag(const NetValue& v) {
  // Indexed by the variant's index, so the entries must follow the order of NetValue's
  // alternatives.
  static constexpr Tag kByIndex[] = {Tag::Null,  Tag::False,  Tag::Int32, Tag::Int64, Tag::Float,
                                     Tag::Double, Tag::String, Tag::Vec3,  Tag::Quat,  Tag::Bytes};
  return uint8_t(kByIndex[v.index()]);
}

bool Finite(float f) { return std::isfinite(f); }

// The bit block up front: one bit per boolean, then two per float saying how it is written (the
// common exact values 0, 1 and -1 in those bits alone, any other after the block as 4 bytes).
enum FloatCode : uint8_t { kFloatRaw = 0, kFloatZero = 1, kFloatOne = 2, kFloatMinusOne = 3 };

size_t BitCount(const Layout& layout) {
  size_t n = 0;
  for (uint8_t t : layout) n += t == uint8_t(Tag::False) ? 1 : t == uint8_t(Tag::Float) ? 2 : 0;
  return n;
}

// Covers the float codes as well as the booleans: one boolean and two floats take 5 bits, rounded
// up to 1 byte.
size_t BoolBytes(const Layout& layout) {
  return (BitCount(layout) + 7) / 8;
}

FloatCode CodeOf(float f) {
  // Compared bit for bit, so that -0 keeps its sign (it goes as 4 bytes).
  uint32_t b;
  std::memcpy(&b, &f, 4);
  if (b == 0x00000000u) return kFloatZero;
  if (b == 0x3f800000u) return kFloatOne;
  if (b == 0xbf800000u) return kFloatMinusOne;
  return kFloatRaw;
}

// Reads n bits, lowest first, and may cross a byte: two bits at 7 are the top bit of byte 0, then
// the lowest of byte 1.
uint8_t BitsAt(const uint8_t* bits, size_t at, size_t n) {
  uint8_t v = 0;
  for (size_t i = 0; i < n; ++i)
    if (bits[(at + i) / 8] & (1u << ((at + i) % 8))) v |= uint8_t(1u << i);
  return v;
}

// Reads the record's values (keep: into out) and checks them as the writer does.
bool Parse(Reader& r, const Layout& layout, std::vector<NetValue>* out, size_t maxLen) {
  // The block is read through a bare pointer below, so its whole length is checked first. Bytes
  // after the record stay in the reader for the caller.
  size_t nb = BoolBytes(layout);
  if (r.remaining() < nb) {
    r.Fail();
    return false;
  }
  const uint8_t* bits = r.cursor();
  for (size_t i = 0; i < nb; ++i) r.U8();
  if (out) out->clear(), out->reserve(layout.size());
  size_t boolIndex = 0;
  for (uint8_t t : layout) {
    NetValue v;
    bool ok = true;
    switch (Tag(t)) {
      case Tag::Null:
        break;
      case Tag::False: {
        v = bool(BitsAt(bits, boolIndex, 1));
        ++boolIndex;
        break;
      }
      case Tag::Int32: {
        int64_t x = r.VarI();
        // The varint can hold 64 bits, so the range is checked before the value is narrowed.
        ok = x >= INT32_MIN && x <= INT32_MAX;
        v = int32_t(x);
        break;
      }
      case Tag::Int64:
        v = r.VarI();
        break;
      case Tag::Float: {
        const uint8_t code = BitsAt(bits, boolIndex, 2);
        boolIndex += 2;
        // Only the raw code reads from the body; the other three take no bytes there.
        float f = code == kFloatZero ? 0.f
                  : code == kFloatOne ? 1.f
                  : code == kFloatMinusOne ? -1.f
                                           : r.F32();
        ok = Finite(f);
        v = f;
        break;
      }
      case Tag::Double: {
        double d = r.F64();
        ok = std::isfinite(d);
        v = d;
        break;
      }
      case Tag::String:
        if (out)
          v = r.Str(maxLen);
        else {
          uint64_t n = r.VarU();
          // Checked before the loop, so a huge announced length fails at once instead of being
          // counted through.
          if (n > maxLen || n > r.remaining()) r.Fail();
          for (uint64_t i = 0; i < n && !r.failed(); ++i) r.U8();
        }
        break;
      case Tag::Vec3: {
        glm::vec3 p = r.Vec3();
        ok = Finite(p.x) && Finite(p.y) && Finite(p.z);
        v = p;
        break;
      }
      case Tag::Quat:
        // Needs no finite check: whatever the five bytes hold, ReadQuat3 gives finite components.
        v = ReadQuat3(r);
        break;
      case Tag::Bytes: {
        uint64_t n = r.VarU();
        if (n > maxLen || n > r.remaining()) {
          r.Fail();
          break;
        }
        NetBytes b(r.cursor(), r.cursor() + n);
        for (uint64_t i = 0; i < n; ++i) r.U8();
        if (out) v = std::move(b);
        break;
      }
      default:
        ok = false;
    }
    // A refused value also fails the reader, so later reads give zeros. The values before it stay
    // in out, which is complete only when true comes back.
    if (!ok || r.failed()) {
      r.Fail();
      return false;
    }
    if (out) out->push_back(std::move(v));
  }
  return true;
}

}  // namespace

Layout LayoutOf(const std::vector<NetValue>& values) {
  Layout l;
  l.reserve(values.size());
  for (auto& v : values) l.push_back(LayoutTag(v));
  return l;
}

void WriteLayout(Writer& w, const Layout& layout) {
  w.VarU(layout.size());
  w.Raw(layout.data(), layout.size());
}

bool ReadLayout(Reader& r, Layout& out) {
  uint32_t n = r.Count(kMaxLayoutValues);
  out.clear();
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    uint8_t t = r.U8();
    // True is refused because LayoutTag lists both booleans as False, and BitCount reserves a bit
    // for that tag alone.
    if (t > uint8_t(Tag::Bytes) || t == uint8_t(Tag::True)) r.Fail();
    out.push_back(t);
  }
  return !r.failed();
}

bool WriteRecord(Writer& w, const Layout& layout, const std::vector<NetValue>& values,
                 std::string* why) {
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (values.size() != layout.size()) return refuse("the record does not match its layout");
  // Check everything first, so that a refused record leaves nothing half written.
  uint8_t bits[(2 * kMaxLayoutValues + 7) / 8] = {};  // two bits per value at most
  size_t boolIndex = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const NetValue& v = values[i];
    if (LayoutTag(v) != layout[i]) return refuse("the record does not match its layout");
    std::string at = "value " + std::to_string(i);
    if (auto* f = std::get_if<float>(&v); f && !Finite(*f)) return refuse(at + " is not finite");
    if (auto* d = std::get_if<double>(&v); d && !std::isfinite(*d))
      return refuse(at + " is not finite");
    if (auto* p = std::get_if<glm::vec3>(&v); p && !(Finite(p->x) && Finite(p->y) && Finite(p->z)))
      return refuse(at + " is not finite");
    if (auto* q = std::get_if<glm::quat>(&v)) {
      // WriteQuat3 would quietly write the identity for such a quaternion; here the sender is told
      // instead.
      float len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
      if (!Finite(len) || len < 1e-6f) return refuse(at + " is not a rotation");
    }
    if (auto* b = std::get_if<bool>(&v)) {
      if (*b) bits[boolIndex / 8] |= uint8_t(1u << (boolIndex % 8));
      ++boolIndex;
    }
    if (auto* f = std::get_if<float>(&v)) {
      const uint8_t code = CodeOf(*f);
      // Low bit first, as BitsAt reads it. The values true, 1.0 and 0.5 set bits 0 and 2, so the
      // block is the byte 5 and only 0.5 adds 4 bytes to the body.
      for (int k = 0; k < 2; ++k, ++boolIndex)
        if (code & (1u << k)) bits[boolIndex / 8] |= uint8_t(1u << (boolIndex % 8));
    }
  }
  w.Raw(bits, (boolIndex + 7) / 8);
  for (const NetValue& v : values) {
    // The cases are NetValue's variant indices, not wire tags.
    switch (v.index()) {
      case 2:
        w.VarI(std::get<int32_t>(v));
        break;
      case 3:
        w.VarI(std::get<int64_t>(v));
        break;
      case 4:
        // Must be the same test as in the first pass, or the codes and the body would disagree.
        if (CodeOf(std::get<float>(v)) == kFloatRaw) w.F32(std::get<float>(v));
        break;
      case 5:
        w.F64(std::get<double>(v));
        break;
      case 6:
        w.Str(std::get<std::string>(v));
        break;
      case 7:
        w.Vec3(std::get<glm::vec3>(v));
        break;
      case 8:
        WriteQuat3(w, std::get<glm::quat>(v));
        break;
      case 9: {
        auto& b = std::get<NetBytes>(v);
        w.VarU(b.size()), w.Raw(b.data(), b.size());
        break;
      }
      default:  // null and booleans: nothing here
        break;
    }
  }
  return true;
}

bool ReadRecord(Reader& r, const Layout& layout, std::vector<NetValue>& out, size_t maxLen) {
  return Parse(r, layout, &out, maxLen);
}

bool SkipRecord(Reader& r, const Layout& layout, size_t maxLen) {
  return Parse(r, layout, nullptr, maxLen);
}

void WriteQuat3(Writer& w, const glm::quat& in) {
  float c[4] = {in.x, in.y, in.z, in.w};
  float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  // Written as a negated comparison so that NaN lands here too; the identity rotation takes its
  // place.
  if (!(len > 1e-6f) || !std::isfinite(len)) c[0] = c[1] = c[2] = 0, c[3] = 1, len = 1;
  int largest = 0;
  for (int i = 0; i < 4; ++i) {
    c[i] /= len;
    // Both sides are already divided by len, as largest is never past i. A tie keeps the lower
    // index.
    if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
  }
  float sign = c[largest] < 0 ? -1.f : 1.f;  // q and -q are the same rotation
  // The index takes bits 0-1 and the three components 12 bits each from bit 2, in x, y, z, w order
  // without the largest: 38 bits, so the top two of the 5 bytes stay zero.
  uint64_t packed = uint64_t(largest);
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    float v = std::clamp(c[i] * sign, -kQuatRange, kQuatRange);
    // Maps the range onto 0 to 4095. A component of 0 falls on 2047.5, is rounded to 2048 and
    // comes back as about 0.00017.
    auto q = uint32_t(std::lround((v + kQuatRange) / (2 * kQuatRange) * float(kQuatSteps)));
    packed |= uint64_t(q) << shift;
    shift += 12;
  }
  for (int i = 0; i < 5; ++i) w.U8(uint8_t(packed >> (8 * i)));
}

glm::quat ReadQuat3(Reader& r) {
  uint64_t packed = 0;
  for (int i = 0; i < 5; ++i) packed |= uint64_t(r.U8()) << (8 * i);
  int largest = int(packed & 3);
  float c[4];
  float sum = 0;
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    uint32_t q = uint32_t(packed >> shift) & 0xfff;
    shift += 12;
    c[i] = float(q) / float(kQuatSteps) * (2 * kQuatRange) - kQuatRange;
    sum += c[i] * c[i];
  }
  // The writer made the largest component positive, so the positive root is the right one.
  // Rounding or arbitrary bytes can push sum above 1, and max keeps the root from becoming NaN.
  c[largest] = std::sqrt(std::max(0.f, 1.f - sum));
  // This constructor takes w first, while c holds x, y, z, w.
  return glm::quat(c[3], c[0], c[1], c[2]);
}

}  // namespace pelangi::wire
