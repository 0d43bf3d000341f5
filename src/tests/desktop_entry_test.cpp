/*
 * Checks the text helpers that build a user's desktop entry from an installed one: value escaping,
 * Exec argument quoting, and userDesktopEntry. userDesktopEntry keeps the installed main group,
 * points TryExec and Exec at the given program path, and writes one action group per requested
 * action. Cases run as tables, with the failing input streamed into the message. One test runs
 * normaliseActions from the queue header before userDesktopEntry, so the written Actions line
 * follows the normalised order.
 */
#include "windows_jump_list/desktop_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "windows_jump_list/jump_list_queue.h"

namespace krov::jump_list {
namespace {

using Actions = std::vector<std::string>;

// An installed entry as the package ships it, with keys the user's entry must replace.
constexpr std::string_view kInstalled =
    "# installed\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=岚澈电竞管理后台\n"
    "Name[en]=KROV Admin\n"
    "Icon=com.krov.admin\n"
    "TryExec=krov-admin\n"
    "Exec=krov-admin %U\n"
    "Actions=open-home;search-orders;\n"
    "\n"
    "[Desktop Action open-home]\n"
    "Name=首页\n"
    "Exec=krov-admin --krov-jump-list=open-home\n";

// Only a leading space becomes \s, and inner spaces stay as they are. A backslash is doubled,
// while newline, tab and carriage return become two-character escapes. Non-ASCII text passes
// through unchanged.
TEST(DesktopEntryText, EscapesValuesByTheEntryRules) {
  struct Case {
    std::string_view value;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"订单管理", "订单管理"},
      {"a b", "a b"},
      {" leading", "\\sleading"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines\tand\rreturn", "two\\nlines\\tand\\rreturn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeEntryValue(c.value), c.escaped) << c.value;
  }
}

// An argument is quoted when it contains a space, dollar, backtick, double quote or backslash, or
// when it is empty. Inside the quotes each of those four marks gets a backslash. A percent sign is
// doubled without needing quotes, so /tmp/100% becomes /tmp/100%%.
TEST(DesktopEntryText, QuotesExecArgumentsOnlyWhenNeeded) {
  struct Case {
    std::string_view argument;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"/usr/bin/krov-admin", "/usr/bin/krov-admin"},
      {"--krov-jump-list=open-home", "--krov-jump-list=open-home"},
      {"/opt/岚澈/krov-admin", "/opt/岚澈/krov-admin"},
      {"/opt/KROV Admin/krov-admin", "\"/opt/KROV Admin/krov-admin\""},
      {"/home/a$b/`x`", "\"/home/a\\$b/\\`x\\`\""},
      {"/tmp/say \"hi\"", "\"/tmp/say \\\"hi\\\"\""},
      {"/tmp/back\\slash", "\"/tmp/back\\\\slash\""},
      {"/tmp/100%", "/tmp/100%%"},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteExecArgument(c.argument), c.quoted) << c.argument;
  }
}

// The header comment is replaced, and TryExec and Exec switch from the bare command to the path,
// with Exec keeping %U. The installed open-home group is dropped, and one group is written per
// given action in the given order. The action Name values appear although the installed entry has
// none for these actions, so the code under test supplies them.
TEST(DesktopEntryText, WritesTheInstalledEntryWithTheOperatorsActions) {
  const auto text =
      userDesktopEntry(kInstalled, "/usr/bin/krov-admin", Actions{"search-orders", "open-quotes"});
  EXPECT_EQ(text,
            "# Written by KROV Admin: the quick actions of the signed-in operator.\n"
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=岚澈电竞管理后台\n"
            "Name[en]=KROV Admin\n"
            "Icon=com.krov.admin\n"
            "TryExec=/usr/bin/krov-admin\n"
            "Exec=/usr/bin/krov-admin %U\n"
            "Actions=search-orders;open-quotes;\n"
            "\n"
            "[Desktop Action search-orders]\n"
            "Name=订单管理\n"
            "Exec=/usr/bin/krov-admin --krov-jump-list=search-orders\n"
            "\n"
            "[Desktop Action open-quotes]\n"
            "Name=报价工作台\n"
            "Exec=/usr/bin/krov-admin --krov-jump-list=open-quotes\n");
}

// The command normalises first; the entry shows the result in its order.
TEST(DesktopEntryText, ActionsFollowTheNormalisedList) {
  struct Case {
    const char* name;
    Actions requested;
    std::string_view actionsLine;
  };
  // Empty input yields the four common actions, and the seven distinct known actions are kept in
  // full. The duplicated open-home counts once, and open-audit-logs is absent from every expected
  // line.
  const std::vector<Case> cases = {
      {"nothing (signed out) gives the common actions",
       {},
       "Actions=open-home;search-orders;open-communication;open-notifications;\n"},
      {"common only",
       {"open-notifications", "open-home"},
       "Actions=open-home;open-notifications;\n"},
      {"seven actions",
       {"open-audit-logs", "open-withdrawals", "open-quotes", "open-acceptance", "open-home",
        "search-orders", "open-communication", "open-notifications"},
       "Actions=open-home;search-orders;open-communication;open-notifications;open-acceptance;"
       "open-quotes;open-withdrawals;\n"},
      {"duplicates dropped",
       {"open-audit-logs", "open-home", "open-quotes", "open-withdrawals", "open-acceptance",
        "open-home"},
       "Actions=open-home;open-acceptance;open-quotes;open-withdrawals;\n"},
  };
  for (const auto& c : cases) {
    const auto normalised = normaliseActions(c.requested);
    const auto text = userDesktopEntry(kInstalled, "/usr/bin/krov-admin", normalised);
    EXPECT_NE(text.find(c.actionsLine), std::string::npos) << c.name << "\n" << text;
    // One group per action, and none left from the installed entry's list.
    std::size_t groups = 0;
    // Each header occurrence is counted, and the search restarts one past the last hit so the same
    // hit is not found again.
    for (auto at = text.find("[Desktop Action "); at != std::string::npos;
         at = text.find("[Desktop Action ", at + 1)) {
      ++groups;
    }
    // Each listed action ends in a semicolon, so the semicolon count of the expected line is the
    // number of groups. For example, the signed-out case has four, and a stale installed group
    // would push the count above that.
    const auto listed = std::count(c.actionsLine.begin(), c.actionsLine.end(), ';');
    EXPECT_EQ(groups, static_cast<std::size_t>(listed)) << c.name;
  }
}

TEST(DesktopEntryText, ProgramPathsWithSpacesAndNonAsciiTextAreQuotedAndEscaped) {
  const auto text =
      userDesktopEntry(kInstalled, "/opt/岚澈 管理\\后台/krov-admin", Actions{"open-home"});
  // Quoted for the Exec rules (backslash doubled), then escaped as a value (doubled again).
  EXPECT_NE(text.find("Exec=\"/opt/岚澈 管理\\\\\\\\后台/krov-admin\" %U\n"), std::string::npos)
      << text;
  // TryExec is a plain value: only the value escape applies.
  EXPECT_NE(text.find("TryExec=/opt/岚澈 管理\\\\后台/krov-admin\n"), std::string::npos) << text;
  // The action groups use the same doubly escaped, quoted path in Exec, followed by the unquoted
  // jump-list flag.
  EXPECT_NE(
      text.find("Exec=\"/opt/岚澈 管理\\\\\\\\后台/krov-admin\" --krov-jump-list=open-home\n"),
      std::string::npos)
      << text;
}

// Installed text that has an action group but no [Desktop Entry] group is rejected with
// std::invalid_argument instead of producing an entry.
TEST(DesktopEntryText, RefusesAnInstalledEntryWithoutItsMainGroup) {
  EXPECT_THROW(userDesktopEntry("[Desktop Action open-home]\nName=x\n", "/usr/bin/krov-admin", {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace krov::jump_list
