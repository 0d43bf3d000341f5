/*
 * Tests the wallet ledger, the consistency of the seeded demo payment data and how a provider's
 * effective commission rate is chosen. Before each test, the fixture migrates a fresh in-memory
 * database and seeds it. Every wallet change in these tests goes through `book`. So the assertions
 * can read balances and the ledger back with plain SQL.
 */
#include <gtest/gtest.h>

#include "payments/commission_store.h"
#include "payments/payment_seed.h"
#include "payments/wallet_store.h"
#include "store/schema.h"
#include "store/seed.h"

namespace krov::devapi::payments {
namespace {

// A fixed millisecond clock, so that every booking and seed in these tests uses a repeatable time.
constexpr std::int64_t kNow = 1'797'000'000'000;

class Wallets : public ::testing::Test {
 protected:
  // The schema must be migrated before `seedStore` runs, because the seed writes into those
  // tables.
  void SetUp() override {
    migrate(db_);
    seedStore(db_, SeedOptions{"demo", "KrovAdmin2026", kNow});
  }
  Database db_{":memory:"};
};

// Traces the balances step by step. The credit leaves available 0 and frozen 5000. The release
// moves 3000 across, leaving available 3000 and frozen 2000. A hold of 3001 would make available
// -1, and a debit of 2001 would make frozen -1, so both are refused.
TEST_F(Wallets, EveryMoveWritesItsEntryAndANegativeBalanceIsRefused) {
  const auto wallet = providerWalletOpened(db_, 1, kNow);
  // A second call finds the existing wallet and does not open another one.
  EXPECT_EQ(providerWalletOpened(db_, 1, kNow).id, wallet.id);  // one wallet per provider
  auto after = book(db_,
                    LedgerMove{wallet.id, "COMMISSION_CREDIT", "入账", 0, 5000,
                               "SERVICE_PROVIDER_SETTLEMENT", "SS1"},
                    kNow);
  after = book(db_,
               LedgerMove{wallet.id, "COMMISSION_RELEASE", "释放", 3000, -3000,
                          "SERVICE_PROVIDER_SETTLEMENT", "SS1"},
               kNow + 1);
  EXPECT_EQ(after.availableMinor, 3000);
  EXPECT_EQ(after.frozenMinor, 2000);
  for (const auto& move :
       {LedgerMove{wallet.id, "WITHDRAWAL_HOLD", "x", -3001, 3001, "WITHDRAWAL", "W"},
        LedgerMove{wallet.id, "WITHDRAWAL_DEBIT", "x", 0, -2001, "WITHDRAWAL", "W"}}) {
    try {
      book(db_, move, kNow + 2);
      FAIL() << move.entryType;
    } catch (const ApiFailure& failure) {
      EXPECT_EQ(failure.code(), "WALLET_BALANCE_INSUFFICIENT");
    }
  }
  // Only the two accepted moves wrote entries, because a refused move writes no ledger row.
  EXPECT_EQ(
      db_.scalar("SELECT COUNT(*) FROM wallet_ledger_entries WHERE account_id = ?", wallet.id), 2);
  EXPECT_EQ(
      db_.scalar("SELECT available_after_minor FROM wallet_ledger_entries WHERE account_id = ? "
                 "ORDER BY id DESC LIMIT 1",
                 wallet.id),
      3000);
}

// Checks that the demo seed is internally consistent. Each wallet balance equals the sum of its
// ledger deltas. Each entry's balance after equals the running sum up to its id, which relies on
// ids increasing in booking order. Withdrawals, transfers and payments all cover the statuses the
// seed is expected to produce.
TEST_F(Wallets, TheDemoHistoryAddsUpToEachBalance) {
  seedDemoPayments(db_, kNow);
  EXPECT_GT(db_.scalar("SELECT COUNT(*) FROM wallet_ledger_entries").value_or(0), 50);
  // Owners without a wallet exist, and every other balance is the sum of its entries, with
  // each entry's balances after equal to the running sums.
  EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM owners WHERE id NOT IN "
                       "(SELECT owner_id FROM wallet_accounts WHERE owner_id IS NOT NULL)"),
            2);
  EXPECT_EQ(db_.scalar(R"sql(
SELECT COUNT(*) FROM wallet_accounts a WHERE available_minor <>
  (SELECT COALESCE(SUM(available_delta_minor), 0) FROM wallet_ledger_entries WHERE account_id = a.id)
  OR frozen_minor <>
  (SELECT COALESCE(SUM(frozen_delta_minor), 0) FROM wallet_ledger_entries WHERE account_id = a.id))sql"),
            0);
  EXPECT_EQ(db_.scalar(R"sql(
SELECT COUNT(*) FROM wallet_ledger_entries e WHERE available_after_minor <>
  (SELECT SUM(available_delta_minor) FROM wallet_ledger_entries p
   WHERE p.account_id = e.account_id AND p.id <= e.id))sql"),
            0);
  for (const char* status : {"PENDING_APPROVAL", "PAYOUT_PENDING", "REJECTED", "PAID", "FAILED"}) {
    EXPECT_GT(db_.scalar("SELECT COUNT(*) FROM withdrawals WHERE status = ?", std::string(status)),
              0)
        << status;
  }
  EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM withdrawals WHERE approval_stage = 'PENDING_SECOND'"),
            1);
  for (const char* status : {"PENDING_SECOND", "COMPLETED", "REJECTED"}) {
    EXPECT_GT(
        db_.scalar("SELECT COUNT(*) FROM fund_transfers WHERE status = ?", std::string(status)), 0)
        << status;
  }
  // Each paid order's payment orders add up to what was paid and refunded.
  EXPECT_EQ(db_.scalar(R"sql(
SELECT COUNT(*) FROM orders o WHERE o.paid_minor > 0 AND (
  o.paid_minor <> (SELECT SUM(amount_minor) FROM payment_orders p WHERE p.order_id = o.id
                   AND p.status IN ('SUCCEEDED', 'PARTIALLY_REFUNDED', 'REFUNDED'))
  OR o.refunded_minor <> (SELECT SUM(refunded_amount_minor) FROM payment_orders p
                          WHERE p.order_id = o.id))
)sql"),
            0);
}

// A bound, enabled plan gives its own rate. With no binding, or a disabled bound plan, the default
// plan applies. Once no plan is marked default, a bound provider still resolves, but an unbound
// one throws.
TEST_F(Wallets, TheEffectiveRateFollowsTheBindingAndFallsBack) {
  seedDemoPayments(db_, kNow);
  const auto rateOf = [&](const char* no) {
    const auto id =
        *db_.scalar("SELECT id FROM service_providers WHERE business_no = ?", std::string(no));
    return effectiveCommission(db_, id);
  };
  EXPECT_EQ(rateOf("D20003").rateBps, 8500);             // bound to the gold plan
  EXPECT_EQ(rateOf("D20002").rateBps, 7500);             // bound to the newcomer plan
  EXPECT_EQ(rateOf("D20001").rateBps, 8000);             // no binding: the default
  EXPECT_EQ(rateOf("D20004").planName, "标准入驻方案");  // bound plan disabled: the default
  db_.exec("UPDATE commission_rate_plans SET is_default = 0");
  EXPECT_EQ(rateOf("D20003").rateBps, 8500);
  EXPECT_THROW(rateOf("D20001"), ApiFailure);
}

}  // namespace
}  // namespace krov::devapi::payments
