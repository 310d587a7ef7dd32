// The rules a display name must meet before the account service stores it.
#pragma once
#include <string>

namespace pelangi::backend {

enum class NameVerdict { Ok, TooShort, TooLong, InvalidCharacters, NotAllowed };

struct NameCheck {
  NameVerdict verdict = NameVerdict::Ok;
  std::string name;  // trimmed, inner runs of spaces kept as typed
  std::string key;   // the name's skeleton (NameSkeleton), which two held names may not share
};

inline constexpr int kNameMinCharacters = 3;
inline constexpr int kNameMaxCharacters = 25;

// Trims the name, then checks: 3 to 25 characters, letters (Latin, with accents), digits,
// spaces, '_' and '-' only, valid UTF-8, and no rude word in English or Indonesian.
NameCheck CheckDisplayName(const std::string& raw);

// The form two names are compared in, so that names a player would read as the same collide:
// NFKC, full case folding, accents dropped, runs of spaces made one, and the letters Unicode's
// confusables table (UTS #39, through ICU) lists as look-alikes mapped to one (dotless i,
// Cyrillic, Greek, full-width and IPA letters, "rn" for "m", "l" for "1"...). The stored name
// keeps what the player typed; only this form is held unique.
std::string NameSkeleton(const std::string& name);

// Names the skeleton rules, and with them the ICU data they stand on. Stored skeletons made under
// another version are made again when the service starts (storage migration).
std::string NameSkeletonVersion();

// True when the text contains a rude word, also when it is spelled with digits for letters
// (4 for a, 3 for e...), split by spaces, '_' or '-', or written with accents or look-alike
// letters (it is read through the same skeleton as names are compared in).
bool ContainsRudeWord(const std::string& text);

}  // namespace pelangi::backend
