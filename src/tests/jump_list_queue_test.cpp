/*
 * Tests the jump-list action queue. actionFromArguments finds a single known action in a launch's
 * arguments. ActionQueue holds one pending action with a numeric string id: each queued action
 * replaces the previous one, and acknowledge clears it only when the id matches. isValidActionId
 * checks the id format, and normaliseActions orders, deduplicates and limits a requested list.
 */
#include "windows_jump_list/jump_list_queue.h"

#include <gtest/gtest.h>

#include <limits>

#include "bridge/command_error.h"

namespace krov::jump_list {
namespace {

using Args = std::vector<std::string>;

// An action is taken only when exactly one argument has the exact prefix with '=' and a
// valid-UTF-8 value. Two such arguments, even equal ones, give none. Names match case-sensitively,
// and a prefix without '=' does not count.
TEST(JumpListArguments, QueuesOnlyExactlyOneKnownAction) {
  struct Case {
    const char* name;
    Args args;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"one known action", {"krov-admin", "--krov-jump-list=open-quotes"}, "open-quotes"},
      {"among other arguments", {"/x", "--data-dir=/t", "--krov-jump-list=open-home"}, "open-home"},
      {"two jump-list arguments",
       {"--krov-jump-list=open-quotes", "--krov-jump-list=open-home"},
       std::nullopt},
      {"a duplicate counts twice",
       {"--krov-jump-list=open-quotes", "--krov-jump-list=open-quotes"},
       std::nullopt},
      {"unknown name", {"--krov-jump-list=open-nowhere"}, std::nullopt},
      {"nothing after the prefix", {"--krov-jump-list="}, std::nullopt},
      {"name differs in case", {"--krov-jump-list=Open-Quotes"}, std::nullopt},
      {"no jump-list argument", {"krov-admin", "--automation"}, std::nullopt},
      {"invalid UTF-8 is skipped",
       {"--krov-jump-list=\xff\xfe", "--krov-jump-list=open-acceptance"},
       "open-acceptance"},
      {"prefix without '=' is not one",
       {"--krov-jump-list", "--krov-jump-list=open-home"},
       "open-home"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(actionFromArguments(c.args), c.expected) << c.name;
  }
}

TEST(JumpListQueue, IdsCountFromOneAndNewerReplacesOlder) {
  ActionQueue queue("com.krov.admin");
  const Args quotes{"--krov-jump-list=open-quotes"};
  // Ids start at 1 and rise with each queued action. A launch without an action returns nullopt
  // and leaves the pending action, id 2, in place.
  EXPECT_EQ(queue.queueFromArguments(quotes), (PendingAction{"1", "open-quotes"}));
  EXPECT_EQ(queue.queueFromArguments(quotes), (PendingAction{"2", "open-quotes"}));
  EXPECT_EQ(queue.queueFromArguments(Args{"--krov-jump-list="}), std::nullopt);
  EXPECT_EQ(queue.peek(), (PendingAction{"2", "open-quotes"}));
}

TEST(JumpListQueue, CounterWrapsToOneNeverZero) {
  // The second constructor argument acts as the last id given out. Starting at maximum minus one,
  // the next id is the maximum itself, and the one after that wraps past zero to 1.
  ActionQueue queue("com.krov.admin", std::numeric_limits<std::uint64_t>::max() - 1);
  EXPECT_EQ(queue.queue("open-home").id, "18446744073709551615");
  EXPECT_EQ(queue.queue("open-home").id, "1");
}

TEST(JumpListQueue, AcknowledgeRemovesOnlyTheNamedAction) {
  ActionQueue queue("com.krov.admin");
  queue.queue("open-home");
  queue.queue("open-quotes");
  // Acknowledging id 1 fails because open-quotes, with id 2, already replaced that action.
  EXPECT_FALSE(queue.acknowledge("1"));
  EXPECT_EQ(queue.peek(), (PendingAction{"2", "open-quotes"}));
  EXPECT_TRUE(queue.acknowledge("2"));
  EXPECT_EQ(queue.peek(), std::nullopt);
  // A second acknowledge of the same id finds nothing.
  EXPECT_FALSE(queue.acknowledge("2"));
  queue.queue("open-home");
  // clear drops a pending action without needing its id.
  queue.clear();
  EXPECT_EQ(queue.peek(), std::nullopt);
}

// Ids are 1 to 32 ASCII digits, with no sign or spaces.
TEST(JumpListIds, OneToThirtyTwoDigits) {
  EXPECT_TRUE(isValidActionId("1"));
  EXPECT_TRUE(isValidActionId(std::string(32, '9')));
  EXPECT_FALSE(isValidActionId(std::string(33, '1')));
  EXPECT_FALSE(isValidActionId("abc"));
  EXPECT_FALSE(isValidActionId(""));
  EXPECT_FALSE(isValidActionId("-1"));
  EXPECT_FALSE(isValidActionId("1 "));
}

// Known names are kept once each, with common actions first in a fixed order and workbench actions
// after them in a fixed order. With four workbench names requested, open-audit-logs is the one
// left out. Unknown names are dropped silently.
TEST(JumpListNormalise, CommonFirstThenThreeWorkbenchInFixedOrder) {
  struct Case {
    Args in;
    Args out;
  };
  const std::vector<Case> cases = {
      {{"open-audit-logs", "open-home", "open-quotes", "open-withdrawals", "open-acceptance",
        "open-home"},
       {"open-home", "open-acceptance", "open-quotes", "open-withdrawals"}},
      {{"open-notifications", "search-orders", "open-home", "open-communication"},
       {"open-home", "search-orders", "open-communication", "open-notifications"}},
      {{"unknown", "open-readiness"}, {"open-readiness"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(normaliseActions(c.in), c.out);
  // Thirty-two entries are accepted even when all are the same name, and they collapse to one.
  const Args thirtyTwo(32, "open-home");
  EXPECT_EQ(normaliseActions(thirtyTwo), Args{"open-home"});
}

TEST(JumpListNormalise, MoreThanThirtyTwoRefused) {
  // The limit applies to the input count before duplicates are removed, so 33 copies of one name
  // throw CommandError.
  const Args tooMany(33, "open-home");
  try {
    normaliseActions(tooMany);
    FAIL() << "33 actions accepted";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Windows 任务栏菜单动作数量无效");
  }
}

}  // namespace
}  // namespace krov::jump_list
