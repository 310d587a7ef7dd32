/*
 * Turns numbers into text and fills numbered placeholders in one pass from left to right. Inserted
 * arguments are not scanned again, so braces inside them stay as they are.
 */
#include "platform/engine/format.h"

#include <charconv>

namespace pelangi {

std::string ToText(int64_t v) { return std::to_string(v); }

std::string ToText(double v) {
  char buf[64];
  // to_chars ignores the locale and writes no terminator, so r.ptr marks the end.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
std::string ToText(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace detail {
std::string FormatArgs(std::string_view fmt, const std::string* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16);
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // Pairs are tested before placeholders, so "{{0}}" gives "{0}".
    if (c == '{' && i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
        index = index * 10 + size_t(fmt[j] - '0');
        digits = true;
        ++j;
      }
      // Otherwise, as with "{x}" or "{5}" given two arguments, the brace is copied as plain text.
      if (digits && j < fmt.size() && fmt[j] == '}' && index < count) {
        out += args[index];
        i = j;
        continue;
      }
    }
    out += c;
  }
  return out;
}
}  // namespace detail

}  // namespace pelangi
