/*
 * Cleans player text byte by byte for rich-text lines and counts UTF-8 characters.
 */
#include "online/rich_text.h"

namespace pelangi {

std::string EscapeRichText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '<')
      out += "\xE2\x80\xB9";  // U+2039
    else if (u < 0x20 || u == 0x7F)
      out += ' ';
    else
      out += c;
  }
  return out;
}

int CharacterCount(std::string_view s) {
  int n = 0;
  // Continuation bytes (10xxxxxx) are skipped, so E2 80 B9 counts as one.
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace pelangi
