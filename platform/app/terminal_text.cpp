/*
 * Copies text byte by byte into a printable form, escaping backslashes too so that a real tab and
 * a typed \t stay distinct.
 */
#include "platform/app/terminal_text.h"

#include <cstdio>

namespace pelangi {

std::string TerminalText(std::string_view text, size_t maxChars) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Continuation bytes skip the count. With maxChars 3, "abcd" becomes "abc..." while "abc"
    // stays whole.
    if ((c & 0xc0) != 0x80 && chars++ == maxChars) {  // the start of one character too many
      out += "...";
      break;
    }
    // These controls take two bytes in UTF-8; both are escaped together, and the ++i below skips
    // the second.
    const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f || c1) {
      char buf[16];
      if (c1)
        std::snprintf(buf, sizeof buf, "\\x%02x\\x%02x", c, static_cast<unsigned char>(text[++i]));
      else
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace pelangi
