/*
 * Bounds text, counts and property sets by cutting, capping or refusing what is over a given size.
 */
#include "platform/multiplayer/client_limits.h"

#include "platform/multiplayer/client_internal.h"
#include "protocol/wire.h"

namespace pelangi::client_limits {

std::string Cut(std::string text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte dropped; stepping back over continuation bytes (10xxxxxx) drops a
  // split character whole: "aé" cut to 2 gives "a".
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

int Clamp(uint64_t value, int max) { return value > uint64_t(max) ? max : int(value); }

bool MergeBounded(NetProperties& props, const NetProperties& changes, size_t maxBytes) {
  // Merged in a copy, so a refusal leaves props untouched.
  NetProperties merged = props;
  MergeProperties(merged, changes);
  if (wire::EncodedSize(merged) > maxBytes) return false;
  props = std::move(merged);
  return true;
}

}  // namespace pelangi::client_limits
