// The profanity filter: a component whose CensorText masks rude words of a line.
//
// Words are matched whole (a run of letters and digits), ignoring case and the usual letter
// stand-ins (4 for a, 3 for e, 0 for o, 1 for i, 5 and $ for s, 7 for t, @ for a), against
// English and Indonesian lists. A matched word keeps its length and is written with '*', so
// "kamu Anj1ng!" reads "kamu ******!". Everything else of the line is kept as typed.
#pragma once
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace pelangi {

class ProfanityFilter : public Behaviour {
 public:
  std::string CensorText(std::string_view text) const;  // the line with rude words masked
  static std::string Censor(std::string_view text);      // the same, without a component
  static bool IsRudeWord(std::string_view word);          // one word, as typed
};

}  // namespace pelangi
