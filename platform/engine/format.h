// Composite formatting with numbered placeholders, as the game's formats are written:
// Format("{0}_v{1}_{2}", "FrontBumper", 3, 0) == "FrontBumper_v3_0".
// "{{" and "}}" give literal braces. A placeholder without an argument is kept as written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace pelangi {

std::string ToText(int64_t v);
std::string ToText(double v);  // shortest text that reads back the same: 0.5, 1, 2.72
std::string ToText(float v);
inline std::string ToText(bool v) { return v ? "True" : "False"; }
inline std::string ToText(std::string_view v) { return std::string(v); }
inline std::string ToText(const char* v) { return v ? std::string(v) : std::string(); }
inline std::string ToText(const std::string& v) { return v; }

namespace detail {
std::string FormatArgs(std::string_view fmt, const std::string* args, size_t count);
template <class T>
std::string FormatOne(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return ToText(v);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return ToText(static_cast<int64_t>(v));
  } else if constexpr (std::is_same_v<T, float>) {
    return ToText(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return ToText(static_cast<double>(v));
  } else {
    return ToText(v);
  }
}
}  // namespace detail

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return detail::FormatArgs(fmt, nullptr, 0);
  } else {
    const std::string texts[] = {detail::FormatOne(args)...};
    return detail::FormatArgs(fmt, texts, sizeof...(Args));
  }
}

}  // namespace pelangi
