/*
 * Cuts chat text by code points and trims a history from the front by whole lines.
 */
#include "online/chat_limits.h"

#include <algorithm>

namespace pelangi {

std::string ClampChatText(std::string_view text, int maxCharacters) {
  int seen = 0;
  // A byte of the form 10xxxxxx continues a character and is not counted: "aéb" cut to 2 stops at
  // byte 3 and keeps "aé".
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == maxCharacters)
      return std::string(text.substr(0, i));
  return std::string(text);
}

void AppendChatLine(std::string& history, std::string_view line, int maxLines) {
  history += line;
  if (history.empty() || history.back() != '\n') history += '\n';
  const auto lines = std::count(history.begin(), history.end(), '\n');
  if (lines <= maxLines) return;
  size_t cut = 0;
  // With 52 lines and a limit of 50, two passes leave cut just past the second newline.
  for (auto drop = lines - maxLines; drop > 0; --drop) cut = history.find('\n', cut) + 1;
  history.erase(0, cut);
}

}  // namespace pelangi
