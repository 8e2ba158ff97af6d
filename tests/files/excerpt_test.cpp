// What a message shows of text it quotes: never a raw control byte, never
// more than a line's worth.
#include "files/excerpt.h"

#include <gtest/gtest.h>

namespace {

TEST(Excerpt, QuotesTextSafelyAndShort) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"Entr", "\"Entr\""},
      {"", "\"\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
      {"\x1b[2J\x07", "\"\\x1B[2J\\x07\""},
      {"tab\there\r", "\"tab\\x09here\\x0D\""},
      {"\x7f", "\"\\x7F\""},
      {"quote\" and \\", "\"quote\\\" and \\\\\""},
      {"caf\xc3\xa9 \xe2\x94\x80", "\"caf\xc3\xa9 \xe2\x94\x80\""},
      {"\xc2\x9b" "31m", "\"\\xC2\\x9B31m\""},  // a C1 control in UTF-8
      {"\xff\xc3", "\"\\xFF\\xC3\""},
      {std::string(40, 'k'), "\"" + std::string(40, 'k') + "\""},
      {std::string(41, 'k'), "\"" + std::string(40, 'k') + "\"..."},
      {std::string(100, '\x01'), "\"" + [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\\x01";
         return s;
       }() + "\"..."},
  };
  for (const Case& c : cases) EXPECT_EQ(files::excerpt(c.text), c.shown) << c.shown;
}

}  // namespace
