/*
 * Keeps a wallet account for each provider or owner and books every balance change through `book`.
 * `book` applies the change with a non-negative guard and then appends a ledger entry recording
 * the balances after the change. Wallets are opened lazily by the `...WalletOpened` helpers.
 * Ledger and other serial numbers come from `nextSerialNo`. `listLedger` pages through entries
 * with optional filters.
 */
#include "payments/wallet_store.h"

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "store/where.h"

namespace krov::devapi::payments {
namespace {

constexpr const char* kWalletColumns =
    "SELECT id, document_id, account_no, owner_type, available_minor, frozen_minor "
    "FROM wallet_accounts";

// `where` is spliced into the SQL, so callers pass only fixed column text. The key is always
// bound.
std::optional<WalletAccount> readWallet(Database& db, const std::string& where, std::int64_t key) {
  auto st = db.prepare(std::string(kWalletColumns) + " WHERE " + where);
  st.bindAll(key);
  if (!st.next()) return std::nullopt;
  return WalletAccount{
      st.integer("id"),      st.text("document_id"),        st.text("account_no"),
      st.text("owner_type"), st.integer("available_minor"), st.integer("frozen_minor")};
}

// `column` and `peopleTable` are spliced into the SQL. The account number is "WA" followed by the
// holder's business number. A missing holder is a logic error, not an API failure.
WalletAccount openWallet(Database& db, const char* ownerType, const char* column,
                         const char* peopleTable, std::int64_t personId, std::int64_t nowMs) {
  const auto businessNo = [&] {
    auto st = db.prepare(std::string("SELECT business_no FROM ") + peopleTable + " WHERE id = ?");
    st.bindAll(personId);
    if (!st.next()) throw std::logic_error("no wallet holder " + std::to_string(personId));
    return st.text("business_no");
  }();
  db.run(std::string("INSERT INTO wallet_accounts (document_id, account_no, owner_type, ") +
             column + ", created_at) VALUES (?, ?, ?, ?, ?)",
         newDocumentId(), "WA" + businessNo, std::string(ownerType), personId, nowMs);
  return *readWallet(db, "id = ?", db.lastInsertId());
}

}  // namespace

// A single guarded UPDATE applies both deltas only if neither balance would go below zero. Zero
// rows changed covers both a balance that would go negative and an unknown account, and both
// report WALLET_BALANCE_INSUFFICIENT. For example, available 3000 with a delta of -3001 fails the
// guard. The account is then re-read, so the entry's after-values are the updated balances.
WalletAccount book(Database& db, const LedgerMove& move, std::int64_t nowMs) {
  const auto changed = db.run(
      "UPDATE wallet_accounts SET available_minor = available_minor + ?1, "
      "frozen_minor = frozen_minor + ?2 WHERE id = ?3 AND available_minor + ?1 >= 0 "
      "AND frozen_minor + ?2 >= 0",
      move.availableDeltaMinor, move.frozenDeltaMinor, move.accountId);
  if (changed != 1) {
    throw unprocessable("WALLET_BALANCE_INSUFFICIENT", "钱包余额不足，无法完成本次资金变动",
                        Json{{"entryType", move.entryType}});
  }
  auto wallet = *readWallet(db, "id = ?", move.accountId);
  db.run(
      "INSERT INTO wallet_ledger_entries (entry_no, account_id, entry_type, description, "
      "available_delta_minor, frozen_delta_minor, available_after_minor, frozen_after_minor, "
      "business_type, business_no, occurred_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      nextSerialNo(db, "wallet_ledger_entries", "LE"), move.accountId, move.entryType,
      move.description, move.availableDeltaMinor, move.frozenDeltaMinor, wallet.availableMinor,
      wallet.frozenMinor, move.businessType, move.businessNo, nowMs);
  return wallet;
}

std::optional<WalletAccount> walletOfProvider(Database& db, std::int64_t providerId) {
  return readWallet(db, "service_provider_id = ?", providerId);
}

std::optional<WalletAccount> walletOfOwner(Database& db, std::int64_t ownerId) {
  return readWallet(db, "owner_id = ?", ownerId);
}

// Returns the existing wallet when one is found; otherwise opens a new one.
WalletAccount providerWalletOpened(Database& db, std::int64_t providerId, std::int64_t nowMs) {
  if (auto wallet = walletOfProvider(db, providerId)) return *wallet;
  return openWallet(db, "SERVICE_PROVIDER", "service_provider_id", "service_providers", providerId,
                    nowMs);
}

WalletAccount ownerWalletOpened(Database& db, std::int64_t ownerId, std::int64_t nowMs) {
  if (auto wallet = walletOfOwner(db, ownerId)) return *wallet;
  return openWallet(db, "OWNER", "owner_id", "owners", ownerId, nowMs);
}

// A missing wallet is reported as a status, not as an error.
Json walletSummary(const std::optional<WalletAccount>& wallet) {
  if (!wallet) return Json{{"status", "NOT_PROVISIONED"}};
  return Json{{"status", "ACTIVE"},
              {"accountId", wallet->documentId},
              {"accountNo", wallet->accountNo},
              {"ownerType", wallet->ownerType},
              {"availableMinor", std::to_string(wallet->availableMinor)},
              {"frozenMinor", std::to_string(wallet->frozenMinor)}};
}

// Takes MAX(id)+1 from `table` and zero-pads it to 10 digits. For example, a max id of 41 with
// prefix "LE" gives "LE0000000042". Longer numbers are not truncated, and an empty table starts at
// 1.
std::string nextSerialNo(Database& db, const std::string& table, const std::string& prefix) {
  const auto next = db.scalar("SELECT COALESCE(MAX(id), 0) + 1 FROM " + table).value_or(1);
  auto digits = std::to_string(next);
  if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
  return prefix + digits;
}

// The account filter takes a wallet document id and resolves it through a subquery. The LEFT JOIN
// keeps entries whose account row is missing.
Page listLedger(Database& db, const LedgerFilter& filter, const PageRequest& page) {
  SqlWhere where;
  if (filter.accountId) {
    where.add("e.account_id = (SELECT id FROM wallet_accounts WHERE document_id = ?)",
              {*filter.accountId});
  }
  if (filter.businessNo) where.add("e.business_no = ?", {*filter.businessNo});
  if (filter.entryType) where.add("e.entry_type = ?", {*filter.entryType});
  if (filter.businessType) where.add("e.business_type = ?", {*filter.businessType});
  if (filter.fromMs) where.add("e.occurred_at >= ?", {*filter.fromMs});
  if (filter.toMs) where.add("e.occurred_at <= ?", {*filter.toMs});
  Page out;
  auto count = db.prepare("SELECT COUNT(*) AS total FROM wallet_ledger_entries e" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  auto st = db.prepare(
      "SELECT e.entry_no, e.entry_type, e.description, e.available_delta_minor, "
      "e.frozen_delta_minor, e.available_after_minor, e.frozen_after_minor, e.business_type, "
      "e.business_no, e.occurred_at, a.document_id AS account_id, a.account_no, a.owner_type "
      "FROM wallet_ledger_entries e LEFT JOIN wallet_accounts a ON a.id = e.account_id" +
      where.sql() + " ORDER BY e.occurred_at DESC, e.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) {
    Json account = nullptr;
    // An entry with no matching account is listed with an account of null.
    if (auto no = st.optText("account_no")) {
      account = Json{{"accountId", st.text("account_id")},
                     {"accountNo", *no},
                     {"ownerType", st.text("owner_type")}};
    }
    out.items.push_back(
        Json{{"entryNo", st.text("entry_no")},
             {"entryType", st.text("entry_type")},
             {"description", st.text("description")},
             {"account", std::move(account)},
             {"availableDeltaMinor", std::to_string(st.integer("available_delta_minor"))},
             {"frozenDeltaMinor", std::to_string(st.integer("frozen_delta_minor"))},
             {"availableBalanceAfterMinor", std::to_string(st.integer("available_after_minor"))},
             {"frozenBalanceAfterMinor", std::to_string(st.integer("frozen_after_minor"))},
             {"businessType", st.text("business_type")},
             {"businessNo", st.text("business_no")},
             {"occurredAt", isoFromMs(st.integer("occurred_at"))}});
  }
  return out;
}

}  // namespace krov::devapi::payments
