// PELANGI_ADS: the text that tunes the built-in advertising, read into AdsSettings.
#include <charconv>
#include <cmath>

#include "platform/ads.h"
#include "platform/engine/format.h"

namespace pelangi::ads {

// ---- PELANGI_ADS -----------------------------------------------------------------------------

namespace {
// Splits a comma-separated list of name=value settings and stores each recognised value in
// AdsSettings. ParseAdsSettings first resets the result to its defaults, then trims each part and
// checks its value through ParseNumber, ParseInt, ParseError or a fixed word. A bad part adds a
// warning and leaves its field as it was, and parsing goes on. When a name is repeated, the last
// valid value wins.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
bool ParseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing text such as "0.5x", and isfinite refuses "inf" and "nan",
  // which from_chars accepts. out is written only on success.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}
template <class Int>
bool ParseInt(std::string_view s, Int& out) {
  if (s.empty()) return false;
  Int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars takes a minus sign only for signed types, so a seed of "-1" fails here, as does a
  // number too large for Int.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}
// "C:TEXT": an integer code, a colon, then any text.
bool ParseError(std::string_view s, AdError& out) {
  auto colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  int code = 0;
  if (!ParseInt(Trim(s.substr(0, colon)), code)) return false;
  out.code = code;
  out.domain = kErrorDomain;
  // Later colons belong to the message, and blanks after the first one stay: "3: no fill" gives
  // code 3 and " no fill".
  out.message = std::string(s.substr(colon + 1));
  return true;
}
}  // namespace

// warnings is appended to, not cleared, so messages already in it survive.
void ParseAdsSettings(std::string_view text, AdsSettings& out, std::vector<std::string>& warnings) {
  out = AdsSettings{};
  size_t start = 0;
  while (start <= text.size()) {
    // Commas are cut before anything else, so an error message cannot contain one. With no comma
    // left, start ends up one past text.size(), which stops the loop.
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = Trim(text.substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    // Only the first '=' splits, so a message may contain more.
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      warnings.push_back(Format("PELANGI_ADS: '{0}' is not name=value; ignored.", part));
      continue;
    }
    std::string_view name = Trim(part.substr(0, eq));
    std::string_view value = Trim(part.substr(eq + 1));
    auto bad = [&](std::string_view expected) {
      warnings.push_back(Format("PELANGI_ADS: bad value in '{0}' (expected {1}); ignored.", part, expected));
    };
    double d = 0;
    AdError err;
    if (name == "fill") {
      if (ParseNumber(value, d) && d >= 0 && d <= 1) out.fill = d;
      else bad("a number from 0 to 1");
    } else if (name == "latency") {
      if (ParseNumber(value, d) && d >= 0) out.latency = d;
      else bad("seconds, 0 or more");
    } else if (name == "init_latency") {
      if (ParseNumber(value, d) && d >= 0) out.initLatency = d;
      else bad("seconds, 0 or more");
    } else if (name == "error") {
      if (ParseError(value, err)) out.loadError = err;
      else bad("code:message");
    } else if (name == "show_error") {
      if (ParseError(value, err)) out.showError = err;
      else bad("code:message");
    } else if (name == "consent_error") {
      if (ParseError(value, err)) out.consentError = err;
      else bad("code:message");
    } else if (name == "init") {
      if (value == "fail") out.initFails = true;
      else if (value == "ok") out.initFails = false;
      else bad("ok or fail");
    } else if (name == "inspector") {
      if (value == "fail") out.inspectorFails = true;
      else if (value == "ok") out.inspectorFails = false;
      else bad("ok or fail");
    } else if (name == "geo") {
      if (value == "eea") out.eea = true;
      else if (value == "other") out.eea = false;
      else bad("eea or other");
    } else if (name == "seed") {
      uint32_t seed = 0;
      if (ParseInt(value, seed)) out.seed = seed;
      else bad("a whole number");
    } else {
      warnings.push_back(Format("PELANGI_ADS: unknown setting '{0}'; ignored.", part));
    }
  }
}
}  // namespace pelangi::ads
