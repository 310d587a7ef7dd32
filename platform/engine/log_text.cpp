/*
 * Turns untrusted text into a single printable log line. LogText walks the input one sequence at a
 * time: Utf8Length decides whether the bytes at the cursor are well formed, and CodePoint decodes
 * multi-byte ones so that control and reordering characters can be escaped while other text is
 * copied unchanged.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/engine/log.h"

namespace pelangi {

namespace {

// Does no checking: the n bytes at p must exist and n must match the lead byte.
uint32_t CodePoint(const unsigned char* p, size_t n) {
  uint32_t cp = n == 1 ? p[0] : n == 2 ? p[0] & 0x1F : n == 3 ? p[0] & 0x0F : p[0] & 0x07;
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when it is not one.
size_t Utf8Length(const unsigned char* p, size_t left) {
  unsigned char b = p[0];
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // Smallest code point allowed per length, indexed by n: C0 AF decodes to 0x2F, below 0x80, so it
  // is rejected.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t cp = CodePoint(p, n);
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;  // overlong, surrogate
  return n;
}

}  // namespace

std::string LogText(std::string_view text, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + 8);
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0, n = text.size();
  char esc[16];
  while (i < n) {
    size_t len = Utf8Length(p + i, n - i);
    // A malformed byte is consumed alone, so decoding resumes at the very next byte.
    size_t step = len ? len : 1;
    // The limit counts input bytes, so escapes can make the result longer than maxBytes. With
    // maxBytes 4, "abcé" stops before the two-byte é and gives "abc...(2 more bytes)".
    if (i + step > maxBytes) break;
    if (len == 0) {
      std::snprintf(esc, sizeof esc, "\\x%02x", p[i]);
      out += esc;
    } else if (len == 1) {
      unsigned char c = p[i];
      switch (c) {
        // Doubled so that a backslash already in the text cannot be mistaken for an escape written
        // here.
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
          } else {
            out += char(c);
          }
      }
    } else {
      uint32_t cp = CodePoint(p + i, len);
      // C1 controls (8-bit terminal sequences), the Unicode line and paragraph separators, and
      // the bidirectional controls, which would reorder the rest of the line as it is shown.
      const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                        (cp >= 0x2066 && cp <= 0x2069);
      if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || bidi) {
        std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(cp));
        out += esc;
      } else {
        out.append(text.data() + i, len);
      }
    }
    i += step;
  }
  if (i < n) out += "...(" + std::to_string(n - i) + " more bytes)";
  return out;
}

}  // namespace pelangi
