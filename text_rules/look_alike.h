// Letter stand-ins that players type to get a word past a filter ("4nj1ng", "$h1t"). Shared by the
// game's chat filter and the account service's name rules, so that both read a word the same way;
// it stands on nothing but the language, so the servers can include it without the engine.
#pragma once

namespace pelangi::text_rules {

// The letter a digit or symbol stands in for; any other character comes back as it is.
constexpr char LookAlikeLetter(char c) {
  switch (c) {
    case '0': return 'o';
    case '1': return 'i';
    case '3': return 'e';
    case '4': return 'a';
    case '5': return 's';
    case '7': return 't';
    case '8': return 'b';
    case '@': return 'a';
    case '$': return 's';
    default: return c;
  }
}

constexpr bool IsLookAlike(char c) { return LookAlikeLetter(c) != c; }

}  // namespace pelangi::text_rules
