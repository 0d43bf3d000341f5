#include "remembered_login/unicode_trim.h"

#include <gtest/gtest.h>

#include <string>

namespace krov {
namespace {

TEST(UnicodeTrim, StripsUnicodeWhiteSpaceOnBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {" admin@krov.local ", "admin@krov.local"},
      {"\t\r\n x \v\f", "x"},
      {"\u3000调度员\u3000", "调度员"},  // ideographic space
      {"\u00a0a b\u2028", "a b"},        // no-break space, line separator
      {"\u200b x", "\u200b x"},          // zero-width space is not White_Space
      {"x\xC2", "x\xC2"},                // truncated sequence stays
      {"\xA0x", "\xA0x"},                // a lone continuation byte is not a space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimUnicodeWhitespace(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace krov
