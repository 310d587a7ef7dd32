// The log layer's escaping of outside text: one call is one line, no terminal sequence passes,
// and long text is cut at a character with a note of what was left out.
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <string>

namespace pelangi {
namespace {

TEST(LogTextTest, EscapesControlsAndKeepsReadableText) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Budi", "Budi"},
      {"Kelas 7B\n[rooms] room 'x' created", "Kelas 7B\\n[rooms] room 'x' created"},
      {"a\r\tb", "a\\r\\tb"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"back\\nslash", "back\\\\nslash"},  // a written "\n" cannot pass for an escaped newline
      {"del\x7f", "del\\x7f"},
      {"Dewi \xc3\xa9\xe2\x9c\x93 \xf0\x9f\x9a\x97", "Dewi \xc3\xa9\xe2\x9c\x93 \xf0\x9f\x9a\x97"},
      {"csi\xc2\x9b"
       "31m",
       "csi\\u009b31m"},  // C1 control in UTF-8
      {"line\xe2\x80\xa8sep", "line\\u2028sep"},
      {"Budi\xe2\x80\xae" "gnp.exe", "Budi\\u202egnp.exe"},  // right-to-left override
      {"a\xe2\x81\xa6" "b\xe2\x80\x8f", "a\\u2066b\\u200f"},
      {"bad\xff\xc3(", "bad\\xff\\xc3("},  // not UTF-8
      {"over\xc0\xaflong", "over\\xc0\\xaflong"},
  };
  for (auto& c : cases) EXPECT_EQ(LogText(c.in), c.out) << c.in;
}

TEST(LogTextTest, CutsLongTextAtACharacterAndSaysHowMuch) {
  EXPECT_EQ(LogText(std::string(60000, 'x')), std::string(200, 'x') + "...(59800 more bytes)");
  EXPECT_EQ(LogText("abcdef", 6), "abcdef");
  EXPECT_EQ(LogText("ab\xc3\xa9", 3), "ab...(2 more bytes)") << "never half a character";
  std::string flood(10000, '\n');
  std::string once = LogText(flood);
  EXPECT_EQ(once.find('\n'), std::string::npos);
  EXPECT_LT(once.size(), 500u) << "escapes count against the input, the output stays bounded";
}

}  // namespace
}  // namespace pelangi
