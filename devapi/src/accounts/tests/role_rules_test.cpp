/*
 * Checks the role rules: how a role's permission snapshot is normalised against the permission
 * catalogue, the duty-separation check around financial.dual-approve, and the limits on role name
 * and description length. It also covers when a role may be deleted, and confirms that every
 * seeded role passes the duty check and holds only catalogue keys that are available.
 */
#include <gtest/gtest.h>

#include "accounts/permission_catalog.h"
#include "accounts/role_rules.h"
#include "store/seed.h"

namespace krov::devapi {
namespace {

TEST(RoleRules, SnapshotIsNormalisedToAvailableCatalogueKeysInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // A manage key brings its read key with it. Output follows catalogue order, not input order.
  // Unknown keys and keys of unavailable modules are dropped, and duplicates appear once.
  const std::vector<Case> cases = {
      {"manage brings its read", {"catalog.manage"}, {"catalog.read", "catalog.manage"}},
      {"catalogue order", {"dictionary.read", "order.read"}, {"order.read", "dictionary.read"}},
      {"manage without a read of its own",
       {"assignment.reassignment.manage"},
       {"assignment.reassignment.manage"}},
      {"unknown keys dropped", {"nope.read", "order.read"}, {"order.read"}},
      {"unavailable module dropped", {"live-room.manage", "order.read"}, {"order.read"}},
      {"duplicates once", {"order.read", "order.read"}, {"order.read"}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(normaliseRoleSnapshot(c.in), c.out) << c.name;
}

TEST(RoleRules, DutySeparationKeepsTheSecondReviewAwayFromItsMakers) {
  struct Case {
    std::set<std::string> keys;
    std::optional<std::string> conflictWith;
  };
  // financial.dual-approve conflicts with settlement.manage or with after-sale.refund-decision,
  // but not with read or withdrawal keys. Two makers without dual approval pass, and a set holding
  // "*" passes even alongside both conflicting keys.
  const std::vector<Case> cases = {
      {{"financial.dual-approve", "settlement.manage"}, "settlement.manage"},
      {{"financial.dual-approve", "after-sale.refund-decision"}, "after-sale.refund-decision"},
      {{"financial.dual-approve", "settlement.read", "withdrawal.approve"}, std::nullopt},
      {{"settlement.manage", "after-sale.refund-decision"}, std::nullopt},
      {{"*", "financial.dual-approve", "settlement.manage"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto refusal = dutyConflict(c.keys);
    // ASSERT ends the test when presence differs, so *c.conflictWith below is only reached when a
    // conflict was both expected and found.
    ASSERT_EQ(refusal.has_value(), c.conflictWith.has_value());
    if (!refusal) continue;
    EXPECT_EQ(refusal->status(), 422);
    EXPECT_EQ(refusal->code(), "ADMIN_ROLE_DUTY_CONFLICT");
    // The refusal message must name both sides of the conflict: the dual-approve key and the maker
    // key it clashes with.
    EXPECT_NE(refusal->message().find("financial.dual-approve"), std::string::npos);
    EXPECT_NE(refusal->message().find(*c.conflictWith), std::string::npos);
  }
}

TEST(RoleRules, NamesDescriptionsAndDeletion) {
  // Name length counts characters: one is refused, two pass, 80 three-byte characters pass and 81
  // are refused. A 501-character description is refused.
  EXPECT_EQ(roleTextProblem("甲", "")->message(), "岗位名称至少 2 个字符");
  EXPECT_FALSE(roleTextProblem("甲乙", "").has_value());
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "岗";
  EXPECT_FALSE(roleTextProblem(eighty, "").has_value());
  EXPECT_EQ(roleTextProblem(eighty + "岗", "")->message(), "岗位名称最多 80 个字符");
  EXPECT_EQ(roleTextProblem("甲乙", std::string(501, 'x'))->message(), "岗位说明最多 500 个字符");

  // A custom role can be deleted only while zero accounts hold it. A system-recommended role
  // cannot be deleted even when unused, and a super-admin role is refused as protected rather than
  // as in use.
  EXPECT_TRUE(roleDeletable("CUSTOM", 0));
  EXPECT_FALSE(roleDeletable("CUSTOM", 1));
  EXPECT_FALSE(roleDeletable("SYSTEM_RECOMMENDED", 0));
  EXPECT_EQ(roleDeleteRefusal("CUSTOM", 2)->code(), "ADMIN_ROLE_IN_USE");
  EXPECT_EQ(roleDeleteRefusal("SUPER_ADMIN", 0)->code(), "ADMIN_ROLE_PROTECTED");
  EXPECT_FALSE(roleDeleteRefusal("CUSTOM", 0).has_value());
}

// Every seeded role must pass dutyConflict, and each key it holds must be found in the catalogue
// and marked available.
TEST(RoleRules, SeededRolesHoldCatalogueKeysAndPassDutySeparation) {
  for (const auto& role : seededRoles()) {
    EXPECT_FALSE(dutyConflict({role.permissions.begin(), role.permissions.end()}).has_value())
        << role.code;
    for (const auto& key : role.permissions) {
      // "*" is a wildcard, not a catalogue key, so it is skipped.
      if (key == "*") continue;
      const auto* p = findPermission(key);
      // ASSERT stops before p is dereferenced when the key is missing.
      ASSERT_NE(p, nullptr) << role.code << " " << key;
      EXPECT_TRUE(p->available) << key;
    }
  }
}

}  // namespace
}  // namespace krov::devapi
