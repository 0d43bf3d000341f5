/*
 * Table-driven tests of the conversation rules. Each case states, for one mode, conversation and
 * admin, which of send, claim, close and transfer are allowed. The test then checks that each may*
 * answer agrees with its *Refusal function returning no failure. Further tables fix the status,
 * code and, where given, message of each refusal, and how far a read position may move.
 */
#include <gtest/gtest.h>

#include "communication/conversation_rules.h"

namespace krov::devapi::communication {
namespace {

constexpr std::int64_t kMe = 1;
constexpr std::int64_t kOther = 2;

const Situation kActive{Mode::Active, AccessMode::PerAdminIsolated};
const Situation kShared{Mode::Active, AccessMode::SharedVisible};
const Situation kReadOnly{Mode::ReadOnly, AccessMode::PerAdminIsolated};

// The three flags are turned on one at a time, from kReader (none) to kSuper (all).
const AdminFacts kReplier{kMe, true, false, false};
const AdminFacts kAssigner{kMe, true, true, false};
const AdminFacts kSuper{kMe, true, true, true};
const AdminFacts kReader{kMe, false, false, false};

// Status defaults to OPEN, so only the closed case has to name one.
ConversationFacts conv(const char* type, std::optional<std::int64_t> assignee,
                       const char* status = "OPEN") {
  return {type, status, assignee};
}

struct Expect {
  bool send, claim, close, transfer;
};

TEST(ConversationRules, EachDecisionFollowsTheTable) {
  struct Case {
    const char* name;
    Situation s;
    ConversationFacts c;
    AdminFacts a;
    Expect e;
  };
  const Case cases[] = {
      {"order conversation: anyone who may reply",
       kActive,
       conv("ORDER", std::nullopt),
       kReplier,
       {true, false, false, false}},
      {"unassigned support: claim, no reply",
       kActive,
       conv("SUPPORT", std::nullopt),
       kAssigner,
       {false, true, false, false}},
      {"support of another, no assign right",
       kActive,
       conv("SUPPORT", kOther),
       kReplier,
       {false, false, false, false}},
      {"support of another, assign right",
       kActive,
       conv("SUPPORT", kOther),
       kAssigner,
       {true, false, true, true}},
      {"own support", kActive, conv("SUPPORT", kMe), kReplier, {true, false, true, false}},
      {"isolated direct of another, assign right",
       kActive,
       conv("DIRECT", kOther),
       kAssigner,
       {false, false, false, false}},
      {"isolated direct of another, *",
       kActive,
       conv("DIRECT", kOther),
       kSuper,
       {false, false, false, true}},
      {"shared direct of another, assign right",
       kShared,
       conv("DIRECT", kOther),
       kAssigner,
       {true, false, true, true}},
      {"own direct", kActive, conv("DIRECT", kMe), kReplier, {true, false, true, false}},
      {"closed own support",
       kActive,
       conv("SUPPORT", kMe, "CLOSED"),
       kAssigner,
       {false, false, false, false}},
      {"read-only module",
       kReadOnly,
       conv("SUPPORT", kMe),
       kAssigner,
       {false, false, false, false}},
      {"reader without reply",
       kActive,
       conv("ORDER", std::nullopt),
       kReader,
       {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maySend(c.s, c.c, c.a), c.e.send);
    EXPECT_EQ(mayClaim(c.s, c.c, c.a), c.e.claim);
    EXPECT_EQ(mayClose(c.s, c.c, c.a), c.e.close);
    EXPECT_EQ(mayTransfer(c.s, c.c, c.a), c.e.transfer);
    // A refusal must be empty exactly when the matching may* is true, so the two functions cannot
    // drift apart.
    EXPECT_EQ(!sendRefusal(c.s, c.c, c.a), c.e.send);
    EXPECT_EQ(!claimRefusal(c.s, c.c, c.a), c.e.claim);
    EXPECT_EQ(!closeRefusal(c.s, c.c, c.a), c.e.close);
    EXPECT_EQ(!transferRefusal(c.s, c.c, c.a), c.e.transfer);
  }
}

TEST(ConversationRules, RefusalsSayWhy) {
  struct Case {
    std::optional<ApiFailure> refusal;
    int status;
    const char* code;
    const char* message;
  };
  // Cases with a null message check only status and code.
  const Case cases[] = {
      {sendRefusal(kActive, conv("SUPPORT", kOther), kReplier), 403,
       "CONVERSATION_ASSIGNED_TO_OTHER", "该会话已由其他客服承接"},
      {sendRefusal(kActive, conv("SUPPORT", std::nullopt), kAssigner), 403,
       "CONVERSATION_NOT_CLAIMED", "请先认领客服会话后开始回复"},
      {sendRefusal(kActive, conv("DIRECT", std::nullopt), kAssigner), 403,
       "CONVERSATION_NOT_ASSIGNED", "该主动会话尚未分配承接客服"},
      {sendRefusal(kReadOnly, conv("ORDER", std::nullopt), kReplier), 409,
       "COMMUNICATION_READ_ONLY", nullptr},
      {sendRefusal(kActive, conv("SUPPORT", kMe, "CLOSED"), kReplier), 409,
       "CONVERSATION_NOT_WRITABLE", nullptr},
      {claimRefusal(kActive, conv("ORDER", std::nullopt), kAssigner), 409,
       "CONVERSATION_NOT_CLAIMABLE", nullptr},
      {closeRefusal(kActive, conv("ORDER", std::nullopt), kAssigner), 409,
       "CONVERSATION_NOT_CLOSABLE", nullptr},
      {sendRefusal(kActive, conv("ORDER", std::nullopt), kReader), 403, "FORBIDDEN", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(c.refusal);
    EXPECT_EQ(c.refusal->status(), c.status);
    EXPECT_EQ(c.refusal->code(), c.code);
    if (c.message) {
      EXPECT_EQ(c.refusal->message(), c.message);
    }
  }
}

TEST(ConversationRules, ReadPositionNeverMovesBackOrPastTheNewestMessage) {
  struct Case {
    std::int64_t current, asked, latest, expected;
  };
  // The pairs move forward (3 to 5), never back (5 asked 3 stays 5), cap at the latest (20 becomes
  // 8, 9 becomes 8), and stay at 0 when there are no messages.
  for (const auto& c : {Case{3, 5, 8, 5}, Case{5, 3, 8, 5}, Case{3, 20, 8, 8}, Case{0, 0, 0, 0},
                        Case{8, 9, 8, 8}}) {
    EXPECT_EQ(nextReadSequence(c.current, c.asked, c.latest), c.expected)
        << c.current << " " << c.asked << " " << c.latest;
  }
}

}  // namespace
}  // namespace krov::devapi::communication
