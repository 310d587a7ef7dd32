// How much chat the game sends, shows and keeps, whatever other clients or a server send it.
// A line is cut to kMaxChatLineCharacters before it is filtered, sent or shown (the room service
// holds lines to the same length), and each history keeps its newest kMaxChatHistoryLines lines,
// dropping the oldest, so a flood or a long stay cannot slow the game down or grow it.
#pragma once
#include <string>
#include <string_view>

namespace pelangi {

inline constexpr int kMaxChatLineCharacters = 200;  // code points of one line
inline constexpr int kMaxChatNameCharacters = 32;   // code points of a name shown in chat
inline constexpr int kMaxChatHistoryLines = 50;     // lines of one history

// The first maxCharacters code points of text (a broken byte counts as one); never splits one.
std::string ClampChatText(std::string_view text, int maxCharacters = kMaxChatLineCharacters);

// Appends a history line (ending in '\n') and drops the oldest lines past maxLines.
void AppendChatLine(std::string& history, std::string_view line, int maxLines = kMaxChatHistoryLines);

}  // namespace pelangi
