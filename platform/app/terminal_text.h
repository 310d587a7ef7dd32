// Text from files and stores shown on a terminal: one line, no raw control bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pelangi {

// Backslash, control bytes (tab, newline, ESC, DEL, ...) and the C1 controls some terminals act
// on come out as \\, \t, \n, \r, \x1b, \xc2\x9b; everything else as it is. Past maxChars
// characters (UTF-8 sequences count as one) the rest is cut and "..." added.
std::string TerminalText(std::string_view text, size_t maxChars = std::string_view::npos);

}  // namespace pelangi
