/*
 * Tests the admin-duty records on orders and the refusal that names the duties an admin already
 * holds. Each fixture starts from a fresh in-memory store that is migrated and seeded with demo
 * orders. One admin is then inserted, and duties are recorded against the lowest order id and that
 * admin's row id.
 */
#include <gtest/gtest.h>

#include "orders/duty_store.h"
#include "orders/order_seed.h"
#include "store/schema.h"

namespace krov::devapi::orders {
namespace {

constexpr std::int64_t kNow = 1'797'400'000'000;

class DutyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    migrate(db);
    seedDemoOrders(db, kNow);
    // Dereferenced without a check, so the seed must have written at least one order.
    orderId = *db.scalar("SELECT id FROM orders ORDER BY id LIMIT 1");
    db.run(
        "INSERT INTO admin_users (document_id, email, created_at, updated_at) "
        "VALUES ('duty-admin', 'duty@krov.local', ?, ?)",
        kNow, kNow);
    // Read straight after the insert, this is the new admin's row id.
    adminId = db.lastInsertId();
  }
  Database db{":memory:"};
  std::int64_t orderId = 0, adminId = 0;
};

TEST_F(DutyStoreTest, AnAdminsDutiesOnOneOrderAreFoundOnceInTheirOrder) {
  EXPECT_TRUE(adminDutiesOnOrder(db, orderId, adminId).empty());
  recordAdminDuty(db, orderId, adminId, AdminDuty::FirstCheck, kNow);
  recordAdminDuty(db, orderId, adminId, AdminDuty::Dispatch, kNow);
  // FirstCheck is recorded a second time, one millisecond later. The read must return it once, and
  // after Dispatch, even though FirstCheck was recorded first.
  recordAdminDuty(db, orderId, adminId, AdminDuty::FirstCheck, kNow + 1);
  EXPECT_EQ(adminDutiesOnOrder(db, orderId, adminId),
            (std::vector{AdminDuty::Dispatch, AdminDuty::FirstCheck}));
  // Another order and another admin hold nothing.
  EXPECT_TRUE(adminDutiesOnOrder(db, orderId + 1, adminId).empty());
  EXPECT_TRUE(adminDutiesOnOrder(db, orderId, adminId + 1000).empty());
}

TEST(DutyConflict, NamesEveryDutyHeld) {
  // An empty duty list gives no refusal at all.
  EXPECT_FALSE(dutyConflict({}, "执行验收仲裁"));
  const auto refusal = dutyConflict({AdminDuty::Dispatch, AdminDuty::Shares}, "执行验收仲裁");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status(), 403);
  EXPECT_EQ(refusal->code(), "ADMIN_DUTY_CONFLICT");
  EXPECT_EQ(refusal->message(), "您已负责该订单的派单、分成配置，不能再执行验收仲裁");
  // The details carry the duty codes in the order they were passed, the same order as the labels
  // joined in the message.
  EXPECT_EQ(refusal->details()["duties"], (Json{"DISPATCH", "SHARES"}));
}

}  // namespace
}  // namespace krov::devapi::orders
