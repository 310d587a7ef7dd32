#include "server/backend/name_rules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/uversion.h>

#include <array>
#include <string_view>
#include <vector>

#include "server/backend/service_log.h"
#include "text_rules/look_alike.h"

namespace pelangi::backend {
namespace {

// Decodes one UTF-8 code point; false on a malformed or overlong sequence.
bool NextCodePoint(const std::string& s, size_t& i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = 0;
  if (b < 0x80) cp = b;
  else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, extra = 1;
  else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, extra = 2;
  else if ((b & 0xF8) == 0xF0) cp = b & 0x07, extra = 3;
  else return false;
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += size_t(extra) + 1;
  return true;
}

// Latin letters with accents: Latin-1 Supplement and Latin Extended-A/B, without × and ÷.
bool IsAccentedLetter(char32_t cp) { return cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7; }

// Rude words in English and Indonesian, matched after look-alike digits become letters and
// separators are dropped. Words that hide inside ordinary ones are matched only at a word's
// start ("dick" but not "Benedict") or only as a whole word ("ass" but not "Assyifa").
const std::array<std::string_view, 36> kAnywhere = {
    "fuck",   "shit",    "bitch",  "cunt",   "asshole", "bastard", "pussy",   "whore",   "slut",
    "nigger", "nigga",   "faggot", "retard", "motherf", "wanker",  "porn",    "penis",   "vagina",
    "anjing", "bangsat", "bajingan", "kontol", "memek", "ngentot", "jancok",  "jancuk",  "goblok",
    "tolol",  "kampret", "brengsek", "pepek", "lonte",  "pelacur", "jembut",  "ngewe",   "keparat"};
const std::array<std::string_view, 6> kWordStart = {"dick", "rape", "bego", "coli", "perek", "entot"};
const std::array<std::string_view, 10> kWholeWord = {"ass", "fag", "cum", "sex", "babi", "asu", "tai", "titit", "itil", "pantek"};
// Ordinary words that start with a word-start entry.
const std::array<std::string_view, 5> kAllowed = {"dickens", "dickson", "begonia", "coliseum", "rapeseed"};

// ICU's normalisers and confusables checker, made once: both are safe to share between
// threads once made.
struct Unicode {
  const icu::Normalizer2* foldedNfkc = nullptr;  // NFKC with full case folding (NFKC_Casefold)
  const icu::Normalizer2* nfd = nullptr;
  const icu::Normalizer2* nfc = nullptr;
  USpoofChecker* confusables = nullptr;
  bool ok = false;
};

const Unicode& Icu() {
  static const Unicode u = [] {
    Unicode t;
    UErrorCode e = U_ZERO_ERROR;
    t.foldedNfkc = icu::Normalizer2::getNFKCCasefoldInstance(e);
    t.nfd = icu::Normalizer2::getNFDInstance(e);
    t.nfc = icu::Normalizer2::getNFCInstance(e);
    t.confusables = uspoof_open(&e);
    t.ok = U_SUCCESS(e) && t.confusables;
    if (!t.ok) ServiceLog(std::string("[backend] ICU could not be set up for names: ") + u_errorName(e));
    return t;
  }();
  return u;
}

// Folds case (and compatibility forms), drops accents and makes every run of spaces one.
icu::UnicodeString FoldedPlain(const Unicode& u, const icu::UnicodeString& in) {
  if (!u.foldedNfkc || !u.nfd || !u.nfc) return in;
  UErrorCode e = U_ZERO_ERROR;
  const icu::UnicodeString decomposed = u.nfd->normalize(u.foldedNfkc->normalize(in, e), e);
  icu::UnicodeString out;
  bool space = false;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    const int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK) continue;  // accents
    if (u_isUWhiteSpace(c)) {
      space = true;
      continue;
    }
    if (space && !out.isEmpty()) out.append(UChar32(' '));
    space = false;
    out.append(c);
  }
  return U_SUCCESS(e) ? u.nfc->normalize(out, e) : out;
}

// The confusables table's reading of folded text, folded again after, since the table maps to
// capitals in places ("0" to "O"). Folding first lets a capital and its small letter meet.
icu::UnicodeString Skeleton(const Unicode& u, const icu::UnicodeString& folded) {
  if (!u.ok) return folded;
  UErrorCode e = U_ZERO_ERROR;
  icu::UnicodeString mapped;
  uspoof_getSkeletonUnicodeString(u.confusables, 0, folded, mapped, &e);
  return U_SUCCESS(e) ? FoldedPlain(u, mapped) : folded;
}

// A word's skeleton for the rude-word check: as a name's, except that "m" stays "m" instead of
// becoming "rn", so ordinary words with "om" ("pompa") never read as "porn".
std::string RudeSkeleton(const std::string& word) {
  const Unicode& u = Icu();
  const icu::UnicodeString folded = FoldedPlain(u, icu::UnicodeString::fromUTF8(word));
  icu::UnicodeString out;
  int32_t from = 0;
  for (int32_t at; (at = folded.indexOf(UChar('m'), from)) >= 0; from = at + 1)
    out.append(Skeleton(u, icu::UnicodeString(folded, from, at - from))).append(UChar('m'));
  out.append(Skeleton(u, icu::UnicodeString(folded, from)));
  std::string text;
  return out.toUTF8String(text);
}

// Rude words in their skeletons, made once, for comparison with a name's skeleton.
struct RudeSkeletons {
  std::vector<std::string> anywhere, wordStart, wholeWord, allowed;
};

const RudeSkeletons& Rude() {
  static const RudeSkeletons r = [] {
    RudeSkeletons t;
    auto fill = [](auto& from, std::vector<std::string>& to) {
      for (auto w : from) to.push_back(RudeSkeleton(std::string(w)));
    };
    fill(kAnywhere, t.anywhere);
    fill(kWordStart, t.wordStart);
    fill(kWholeWord, t.wholeWord);
    fill(kAllowed, t.allowed);
    return t;
  }();
  return r;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The words of a text (split by spaces, '_', '-', '.') in their skeletons, and all of them joined.
bool SkeletonHasRudeWord(const std::string& text) {
  const RudeSkeletons& rude = Rude();
  std::vector<std::string> words;
  std::string joined, word;
  auto endWord = [&] {
    if (word.empty()) return;
    words.push_back(RudeSkeleton(word));
    joined += words.back();
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '_' || c == '-' || c == '.' || c == '\t') endWord();
    else word += c;
  }
  endWord();
  for (const auto& bad : rude.anywhere)
    if (joined.find(bad) != std::string::npos) return true;
  for (const auto& w : words) {
    for (const auto& bad : rude.wholeWord)
      if (w == bad) return true;
    bool allowed = false;
    for (const auto& ok : rude.allowed) allowed = allowed || StartsWith(w, ok);
    if (!allowed)
      for (const auto& bad : rude.wordStart)
        if (StartsWith(w, bad)) return true;
  }
  return false;
}

}  // namespace

std::string NameSkeleton(const std::string& name) {
  std::string out;
  return Skeleton(Icu(), FoldedPlain(Icu(), icu::UnicodeString::fromUTF8(name))).toUTF8String(out);
}

std::string NameSkeletonVersion() { return std::string("uts39-folded-1/icu-") + U_ICU_VERSION; }

bool ContainsRudeWord(const std::string& text) {
  // Read once with digits and symbols as the letters they stand in for ("sh1t"), once as the
  // confusables table reads them ("to1o1" for "tolol").
  std::string letters = text;
  for (char& c : letters) c = text_rules::LookAlikeLetter(c);
  return SkeletonHasRudeWord(letters) || SkeletonHasRudeWord(text);
}

NameCheck CheckDisplayName(const std::string& raw) {
  NameCheck out;
  size_t begin = 0, end = raw.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (begin < end && blank(raw[begin])) ++begin;
  while (end > begin && blank(raw[end - 1])) --end;
  const std::string trimmed = raw.substr(begin, end - begin);
  int count = 0;
  bool invalid = false;
  for (size_t i = 0; i < trimmed.size();) {
    char32_t cp = 0;
    if (!NextCodePoint(trimmed, i, cp)) {
      invalid = true;
      break;
    }
    ++count;
    const bool ascii = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == ' ' ||
                       cp == '_' || cp == '-';
    if (!ascii && !IsAccentedLetter(cp)) invalid = true;
  }
  out.name = trimmed;
  if (!invalid) out.key = NameSkeleton(trimmed);
  if (invalid) out.verdict = NameVerdict::InvalidCharacters;
  else if (count < kNameMinCharacters) out.verdict = NameVerdict::TooShort;
  else if (count > kNameMaxCharacters) out.verdict = NameVerdict::TooLong;
  else if (ContainsRudeWord(trimmed)) out.verdict = NameVerdict::NotAllowed;
  return out;
}

}  // namespace pelangi::backend
