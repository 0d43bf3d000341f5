/*
 * Tests the announcement rules against a fixed clock, kNow: field validation in
 * announcementFields, the edit, publish and cancel refusals by status, and which announcements
 * reach the admin inbox. Each validation case starts from a valid draft, changes one field and
 * compares the refusal message; an empty message means the body was accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/iso_time.h"
#include "system/announcement_rules.h"

namespace krov::devapi {
namespace {

// A fixed timestamp in milliseconds, so expiry edges such as exactly now can be tested exactly.
constexpr std::int64_t kNow = 1'800'000'000'000;

Json draft() {
  return Json{{"audience", "ALL"},         {"title", "系统维护通知"}, {"summary", "周四凌晨维护"},
              {"payload", Json::object()}, {"priority", "NORMAL"},    {"expiresAt", nullptr}};
}

// Returns the message of the ApiFailure that is thrown, or "" when the body is accepted. Other
// exception types are not caught.
std::string refusalOf(const Json& body) {
  try {
    announcementFields(body, kNow);
  } catch (const ApiFailure& failure) {
    return failure.message();
  }
  return "";
}

TEST(AnnouncementRules, EditorChecksInOrder) {
  struct Case {
    const char* field;
    Json value;
    const char* refusal;
  };
  // A title of a single space is expected to be refused like an empty one, and 121 characters is
  // one too many. A string "{}" is refused because the payload must be a JSON object. 8185 x's
  // make 8193 compact bytes, which is over the limit.
  const Case cases[] = {
      {"title", " ", "标题需为 1～120 字"},
      {"title", std::string(121, 'a'), "标题需为 1～120 字"},
      {"summary", "", "摘要需为 1～500 字"},
      {"payload", Json::array(), "扩展数据必须是 JSON 对象"},
      {"payload", "{}", "扩展数据必须是 JSON 对象"},
      {"payload", Json{{"t", std::string(8185, 'x')}}, "扩展数据不能超过 8 KB"},
      {"expiresAt", isoFromMs(kNow - 60'000), "失效时间必须晚于当前时间"},
      {"expiresAt", isoFromMs(kNow), "失效时间必须晚于当前时间"},
      {"audience", "EVERYONE", "目标受众无效"},
      {"priority", "URGENT", "展示优先级无效"},
  };
  for (const auto& c : cases) {
    auto body = draft();
    body[c.field] = c.value;
    EXPECT_EQ(refusalOf(body), c.refusal) << c.field;
  }
  // The title fails first when several fields do.
  auto both = draft();
  both["title"] = "";
  both["payload"] = Json::array();
  EXPECT_EQ(refusalOf(both), "标题需为 1～120 字");
  // 8192 compact bytes are allowed: {"t":"…"} is 8 bytes of framing.
  auto edge = draft();
  // 8184 x's plus 8 bytes of framing give exactly 8192 bytes, which is accepted.
  edge["payload"] = Json{{"t", std::string(8184, 'x')}};
  EXPECT_EQ(refusalOf(edge), "");
  auto later = draft();
  later["expiresAt"] = isoFromMs(kNow + 60'000);
  EXPECT_EQ(announcementFields(later, kNow).expiresAtMs, kNow + 60'000);
  EXPECT_EQ(announcementFields(draft(), kNow).title, "系统维护通知");
}

// Editing is allowed only in DRAFT. Publishing needs DRAFT and either no expiry or one after now.
// Cancelling is refused only when the announcement is already CANCELLED.
TEST(AnnouncementRules, StateMachine) {
  EXPECT_FALSE(editRefusal("DRAFT"));
  EXPECT_TRUE(editRefusal("PUBLISHED"));
  EXPECT_TRUE(editRefusal("CANCELLED"));
  EXPECT_FALSE(publishRefusal("DRAFT", std::nullopt, kNow));
  EXPECT_FALSE(publishRefusal("DRAFT", kNow + 1, kNow));
  EXPECT_EQ(publishRefusal("DRAFT", kNow, kNow)->code(), "ANNOUNCEMENT_EXPIRED");
  EXPECT_EQ(publishRefusal("PUBLISHED", std::nullopt, kNow)->code(), "ANNOUNCEMENT_STATUS_CHANGED");
  EXPECT_FALSE(cancelRefusal("DRAFT"));
  EXPECT_FALSE(cancelRefusal("PUBLISHED"));
  EXPECT_TRUE(cancelRefusal("CANCELLED"));
}

TEST(AnnouncementRules, AdminInboxAudience) {
  struct Case {
    const char* status;
    const char* audience;
    std::optional<std::int64_t> expiresAt;
    bool reaches;
  };
  // An announcement reaches the admin inbox only when it is PUBLISHED, its audience is ALL or
  // ADMIN, and it has no expiry or expires after now; an expiry equal to kNow counts as expired.
  const Case cases[] = {
      {"PUBLISHED", "ALL", std::nullopt, true},    {"PUBLISHED", "ADMIN", kNow + 1, true},
      {"PUBLISHED", "OWNER", std::nullopt, false}, {"PUBLISHED", "SERVICE_PROVIDER", {}, false},
      {"PUBLISHED", "ALL", kNow, false},           {"DRAFT", "ALL", std::nullopt, false},
      {"CANCELLED", "ALL", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reachesAdminInbox(c.status, c.audience, c.expiresAt, kNow), c.reaches)
        << c.status << " " << c.audience;
  }
}

}  // namespace
}  // namespace krov::devapi
