/*
 * Masks listed rude words in a line of text without changing its length. Censor cuts the line into
 * runs of word characters and hands each run to IsRudeWord, which folds it to plain lower-case
 * letters and looks it up in both lists, as folded and with long letter runs shortened. A match is
 * overwritten in place. The only shared data are the constant lists, so calls do not affect one
 * another.
 */
#include "platform/profanity.h"

#include <algorithm>
#include <iterator>

#include "text_rules/look_alike.h"

namespace pelangi {
namespace {

// Whole words only, so ordinary words that contain one of these ("class", "Assyifa",
// "Sutainah") pass untouched.
constexpr std::string_view kEnglish[] = {
    "fuck",    "fucker",  "fucking", "fucked",  "fuk",     "shit",    "shitty",  "bitch",
    "bitches", "cunt",    "ass",     "arse",    "asshole", "bastard", "dick",    "dickhead",
    "pussy",   "whore",   "slut",    "nigger",  "nigga",   "fag",     "faggot",  "retard",
    "wanker",  "twat",    "cock",    "cocks",   "porn",    "penis",   "vagina",  "boobs",
    "tits",    "motherfucker", "piss",    "bollocks", "douche", "jerkoff",
    "rape",    "rapist",  "sex",     "sexy",    "cum",     "dildo",   "horny",   "stfu"};
// Entries of both lists must be in plain lower-case letters, because a word is folded before the
// exact comparison.
constexpr std::string_view kIndonesian[] = {
    "anjing",  "anjir",   "anjay",   "njing",   "bangsat", "bajingan", "kontol", "memek",
    "ngentot", "entot",   "ngewe",   "jancok",  "jancuk",  "cok",     "goblok",  "goblog",
    "tolol",   "bego",    "kampret", "brengsek", "pepek",  "lonte",   "pelacur", "jembut",
    "keparat", "babi",    "asu",     "tai",     "taik",    "titit",   "itil",    "pantek",
    "bencong", "banci",   "perek",   "coli",    "colmek",  "sange",   "bokep",
    "idiot",   "bodoh",   "dungu",   "sinting", "budek",   "kunyuk",  "monyet"};

char Plain(char c) {
  c = text_rules::LookAlikeLetter(c);
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Letters, digits and the stand-ins that may sit inside a word.
bool InWord(char c) {
  // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
  // there. Counting them as word characters keeps a listed word inside a longer accented word from
  // being cut out and masked.
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         text_rules::IsLookAlike(c) || u >= 0x80;
}

}  // namespace

bool ProfanityFilter::IsRudeWord(std::string_view word) {
  std::string plain;
  plain.reserve(word.size());
  for (char c : word) plain += Plain(c);
  // "fuuuck", "anjiiing": a run of three or more of one letter counts as one (a pair stays, so
  // "cook" is not "cok").
  std::string squeezed;
  // Runs are counted on the folded text, so "4Aa" is a run of three.
  for (size_t i = 0; i < plain.size();) {
    size_t run = 1;
    while (i + run < plain.size() && plain[i + run] == plain[i]) ++run;
    squeezed.append(run >= 3 ? 1 : run, plain[i]);
    i += run;
  }
  auto listed = [](const std::string& w) {
    return std::find(std::begin(kEnglish), std::end(kEnglish), w) != std::end(kEnglish) ||
           std::find(std::begin(kIndonesian), std::end(kIndonesian), w) != std::end(kIndonesian);
  };
  return listed(plain) || listed(squeezed);
}

std::string ProfanityFilter::Censor(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  // For "kamu Anj1ng!" the runs are bytes 0 to 3, not listed, and 5 to 10, which become six stars.
  while (i < out.size()) {
    if (!InWord(out[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < out.size() && InWord(out[end])) ++end;
    if (IsRudeWord(std::string_view(out).substr(i, end - i))) {
      for (size_t k = i; k < end; ++k) out[k] = '*';
    }
    i = end;
  }
  return out;
}

std::string ProfanityFilter::CensorText(std::string_view text) const { return Censor(text); }

}  // namespace pelangi
