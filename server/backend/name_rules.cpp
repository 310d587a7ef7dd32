#include "server/backend/name_rules.h"

#include <array>
#include <string_view>
#include <vector>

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

void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Latin letters with accents: Latin-1 Supplement and Latin Extended-A/B, without × and ÷.
bool IsAccentedLetter(char32_t cp) { return cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7; }

char32_t Fold(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
    // Latin Extended-A pairs upper/lower case as even/odd, shifted by one between 0x139 and 0x148
    // and between 0x179 and 0x17E.
    const bool shifted = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    const bool upper = shifted ? (cp % 2 == 1) : (cp % 2 == 0);
    return upper ? cp + 1 : cp;
  }
  return cp;
}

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

std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) out += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  return out;
}

}  // namespace

bool ContainsRudeWord(const std::string& text) {
  std::vector<std::string> words;
  std::string joined, word;
  for (char c : Lower(text)) {
    c = text_rules::LookAlikeLetter(c);
    if (c == ' ' || c == '_' || c == '-' || c == '.' || c == '\t') {
      if (!word.empty()) words.push_back(word), word.clear();
      continue;
    }
    joined += c;
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  for (auto bad : kAnywhere)
    if (joined.find(bad) != std::string::npos) return true;
  for (const auto& w : words) {
    for (auto bad : kWholeWord)
      if (w == bad) return true;
    bool allowed = false;
    for (auto ok : kAllowed) allowed = allowed || w.compare(0, ok.size(), ok) == 0;
    if (!allowed)
      for (auto bad : kWordStart)
        if (w.compare(0, bad.size(), bad) == 0) return true;
  }
  return false;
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
  std::string key;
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
    Append(key, Fold(cp));
  }
  out.name = trimmed;
  out.key = key;
  if (invalid) out.verdict = NameVerdict::InvalidCharacters;
  else if (count < kNameMinCharacters) out.verdict = NameVerdict::TooShort;
  else if (count > kNameMaxCharacters) out.verdict = NameVerdict::TooLong;
  else if (ContainsRudeWord(trimmed)) out.verdict = NameVerdict::NotAllowed;
  return out;
}

}  // namespace pelangi::backend
