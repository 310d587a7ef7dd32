// Compact state-stream records. A view's records keep one layout (the types of its values, in
// order) from one announcement to the next, so a record carries only the values: booleans packed
// as bits up front with two bits per float (0, 1 and -1 are written in those bits alone), then
// each other value without its tag, integers as zig-zag varints and rotations as smallest-three
// quaternions in 5 bytes. PROTOCOL.md has the byte layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/wire.h"

namespace pelangi::wire {

// The value tags of a record, in order (at most kMaxLayoutValues).
using Layout = std::vector<uint8_t>;
inline constexpr uint32_t kMaxLayoutValues = 255;

// The sequence byte of a record: 6 bits of sequence (counting up per record and wrapping) and, on
// top, the 2-bit number of the layout the record was written with.
inline constexpr uint8_t kSeqMask = 0x3f;
inline uint8_t SeqByte(uint8_t seq, uint8_t layoutNr) {
  return uint8_t((seq & kSeqMask) | ((layoutNr & 3) << 6));
}
inline uint8_t SeqOf(uint8_t b) { return b & kSeqMask; }
inline uint8_t LayoutNrOf(uint8_t b) { return b >> 6; }
// Whether sequence a is ahead of b (compared as a signed 6-bit difference).
inline bool SeqAhead(uint8_t a, uint8_t b) { return int8_t(uint8_t((a - b) << 2)) > 0; }

Layout LayoutOf(const std::vector<NetValue>& values);
void WriteLayout(Writer& w, const Layout& layout);  // count, then one tag byte each
bool ReadLayout(Reader& r, Layout& out);            // false for an unknown tag or too many

// Writes the values of one record in the layout. Nothing is written and false comes back (with
// the reason) when the values do not match the layout, or a float is not finite (NaN or
// infinite), or a rotation has no direction; receivers would only choke on such a record.
bool WriteRecord(Writer& w, const Layout& layout, const std::vector<NetValue>& values,
                 std::string* why = nullptr);
// Reads one record in the layout. False when it does not parse or holds a value the writer
// refuses (a float that is not finite).
bool ReadRecord(Reader& r, const Layout& layout, std::vector<NetValue>& out, size_t maxLen);
// Checks one record in the layout without keeping its values (the server's relay).
bool SkipRecord(Reader& r, const Layout& layout, size_t maxLen);

// Smallest-three rotation: the index of the largest component in 2 bits and the other three in
// 12 bits each, 5 bytes. The rotation is normalized first; each component comes back within
// 0.0004 of the normalized one (same sign of the largest component).
void WriteQuat3(Writer& w, const glm::quat& q);
glm::quat ReadQuat3(Reader& r);

}  // namespace pelangi::wire
