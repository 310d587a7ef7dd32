// Player text inside rich-text lines (chat, names, room names): shown as typed, never read as
// markup. A '<' becomes the look-alike '‹', so a player cannot open a colour tag or close ours,
// and line breaks and other control characters become blanks, so one line stays one line.
#pragma once
#include <string>
#include <string_view>

namespace pelangi {

std::string EscapeRichText(std::string_view playerText);

// Code points of a UTF-8 string (a broken byte counts as one).
int CharacterCount(std::string_view text);

}  // namespace pelangi
