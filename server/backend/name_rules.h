// The rules a display name must meet before the account service stores it.
#pragma once
#include <string>

namespace pelangi::backend {

enum class NameVerdict { Ok, TooShort, TooLong, InvalidCharacters, NotAllowed };

struct NameCheck {
  NameVerdict verdict = NameVerdict::Ok;
  std::string name;  // trimmed, inner runs of spaces kept as typed
  std::string key;   // the form two names are compared in (case folded), for uniqueness
};

inline constexpr int kNameMinCharacters = 3;
inline constexpr int kNameMaxCharacters = 25;

// Trims the name, then checks: 3 to 25 characters, letters (Latin, with accents), digits,
// spaces, '_' and '-' only, valid UTF-8, and no rude word in English or Indonesian.
NameCheck CheckDisplayName(const std::string& raw);

// True when the text contains a rude word, also when it is spelled with digits for letters
// (4 for a, 3 for e...) or split by spaces, '_' or '-'.
bool ContainsRudeWord(const std::string& text);

}  // namespace pelangi::backend
