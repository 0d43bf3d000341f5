/*
 * A table test for isValidEventName. Non-empty names made of letters from any script, digits, and
 * the marks slash, underscore, colon and hyphen pass. Empty names, spaces, dots, asterisks,
 * newlines, invalid UTF-8, and quotes or parentheses fail.
 */
#include "bridge/event_name.h"

#include <gtest/gtest.h>

namespace krov::bridge {
namespace {

TEST(EventName, LettersDigitsAndFourMarks) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"krov:admin-session-established", true},
      {"krov:windows-jump-list-action-queued", true},
      {"a/b_c:d-e9", true},
      {"登录:事件", true},
      {"krov:событие", true},
      {"", false},
      {"krov event", false},
      {"krov.event", false},
      {"krov*", false},
      {"a\nb", false},
      {"krov:\xff", false},
      {"krov:'); alert(1); ('", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidEventName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace krov::bridge
