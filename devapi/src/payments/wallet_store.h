#pragma once
// Wallets of owners and providers and their ledger. `book` is the one writer of balances: every
// move writes its entry with both deltas and the balances after it, in the caller's transaction.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/envelope.h"
#include "store/sqlite.h"

namespace krov::devapi::payments {

struct WalletAccount {
  std::int64_t id = 0;
  std::string documentId;
  std::string accountNo;
  std::string ownerType;  // OWNER | SERVICE_PROVIDER
  std::int64_t availableMinor = 0;
  std::int64_t frozenMinor = 0;
};

struct LedgerMove {
  std::int64_t accountId = 0;
  std::string entryType;
  std::string description;
  std::int64_t availableDeltaMinor = 0;
  std::int64_t frozenDeltaMinor = 0;
  std::string businessType;
  std::string businessNo;
};

// Applies the move and writes its entry; a move that would leave either balance negative is
// refused with 422 WALLET_BALANCE_INSUFFICIENT and changes nothing.
WalletAccount book(Database& db, const LedgerMove& move, std::int64_t nowMs);

std::optional<WalletAccount> walletOfProvider(Database& db, std::int64_t providerId);
std::optional<WalletAccount> walletOfOwner(Database& db, std::int64_t ownerId);
// The provider's wallet, opened empty when it has none yet (a provider receiving a transfer).
WalletAccount providerWalletOpened(Database& db, std::int64_t providerId, std::int64_t nowMs);
WalletAccount ownerWalletOpened(Database& db, std::int64_t ownerId, std::int64_t nowMs);

// { status: "ACTIVE", accountId, accountNo, ownerType, availableMinor, frozenMinor }, or
// { status: "NOT_PROVISIONED" } for an owner or provider without a wallet.
Json walletSummary(const std::optional<WalletAccount>& wallet);

// prefix + the next row id of `table`, ten digits ("FT0000000042"); under the writer's lock.
std::string nextSerialNo(Database& db, const std::string& table, const std::string& prefix);

struct LedgerFilter {
  std::optional<std::string> accountId;  // the wallet's documentId
  std::optional<std::string> businessNo;
  std::optional<std::string> entryType;
  std::optional<std::string> businessType;
  std::optional<std::int64_t> fromMs, toMs;
};

struct Page {
  Json items = Json::array();
  std::int64_t total = 0;
};

Page listLedger(Database& db, const LedgerFilter& filter, const PageRequest& page);

}  // namespace krov::devapi::payments
