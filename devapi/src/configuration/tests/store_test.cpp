#include <gtest/gtest.h>

#include "configuration/store.h"
#include "store/schema.h"

namespace krov::devapi::configuration {
namespace {

// Each test gets a fresh in-memory database, migrated and seeded at time 1000.
class ConfigurationStore : public ::testing::Test {
 protected:
  void SetUp() override {
    migrate(db_);
    seedDomains(db_, 1000);
  }
  Database db_{":memory:"};
};

TEST_F(ConfigurationStore, SeedsEveryDomainOnceWithItsFirstSnapshot) {
  // Both counts stay at 11 after the second seed: existing rows are kept and no extra version-1
  // snapshot is written.
  seedDomains(db_, 2000);  // a second start adds nothing
  EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM configuration_domains"), 11);
  EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM configuration_history WHERE version = 1"), 11);
  const auto record = findDomainRecord(db_, "PAYMENT_SETTLEMENT");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->at("version"), 1);
  EXPECT_EQ(record->at("schemaVersion"), 4);
  EXPECT_EQ(record->at("name"), "支付与结算");
  EXPECT_TRUE(record->at("updatedByNameSnapshot").is_null());
  EXPECT_FALSE(findDomainRecord(db_, "NOPE"));
}

TEST_F(ConfigurationStore, ReadsAValueByKeyFromTheStore) {
  EXPECT_EQ(configurationInteger(db_, "FILE_NOTIFICATION", "exportMaxRows"), 50000);
  EXPECT_EQ(configurationInteger(db_, "SECURITY_ACCOUNT", "accessTokenTtlSeconds"), 900);
  // The update edits the stored JSON directly, so the rules are not checked. The test only checks
  // that reads see the new value.
  db_.run(
      "UPDATE configuration_domains SET settings = json_set(settings, '$.exportMaxRows', 2000) "
      "WHERE code = 'FILE_NOTIFICATION'");
  EXPECT_EQ(configurationInteger(db_, "FILE_NOTIFICATION", "exportMaxRows"), 2000);
  // A key the stored row lacks (a newer catalogue) answers with its seed.
  db_.run(
      "UPDATE configuration_domains SET settings = json_remove(settings, "
      "'$.outboxMaximumAttempts') "
      "WHERE code = 'OPERATIONS_GOVERNANCE'");
  // The key was removed from the row, so the read answers with the catalogue seed, 8.
  EXPECT_EQ(configurationInteger(db_, "OPERATIONS_GOVERNANCE", "outboxMaximumAttempts"), 8);
  EXPECT_THROW(configurationValue(db_, "FILE_NOTIFICATION", "noSuchKey"), std::logic_error);
}

TEST_F(ConfigurationStore, HistoryIsNewestFirstAndLimitedToTheGivenDomains) {
  // The test bumps the version by hand and then snapshots it. That makes three entries: two seeded
  // version-1 snapshots and this one. The new entry comes first because 5000 is later than the
  // seed time of 1000.
  db_.run(
      "UPDATE configuration_domains SET version = 2, updated_at = 5000, updated_by_name = '管理员' "
      "WHERE code = 'CATALOG'");
  recordHistory(db_, "CATALOG");
  const auto page = readHistory(db_, {"CATALOG", "INFRASTRUCTURE"}, 1, 10);
  EXPECT_EQ(page.total, 3);
  ASSERT_EQ(page.items.size(), 3u);
  EXPECT_EQ(page.items[0].at("domainCode"), "CATALOG");
  EXPECT_EQ(page.items[0].at("version"), 2);
  EXPECT_EQ(page.items[0].at("updatedByNameSnapshot"), "管理员");
  // An empty domain list returns no entries.
  EXPECT_EQ(readHistory(db_, {}, 1, 10).total, 0);
}

}  // namespace
}  // namespace krov::devapi::configuration
