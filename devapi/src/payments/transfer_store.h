#pragma once
// Fund transfers between providers (or to the platform) and the admins' own payment passwords
// that confirm them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/api_failure.h"
#include "http/envelope.h"
#include "payments/wallet_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::payments {

extern const VersionedTable kTransferTable;

// { configured, lockedUntil } of the admin; a lock that has passed reads as null.
Json paymentPasswordStatus(Database& db, std::int64_t adminId, std::int64_t nowMs);
// nullopt when `password` is the admin's payment password. A wrong one is counted and may lock
// the password: the caller returns the refusal as Result::failure so that the count is kept.
std::optional<ApiFailure> checkPaymentPassword(Database& db, std::int64_t adminId,
                                               const std::string& password, std::int64_t nowMs);
// Sets or resets the scope admin's payment password after checking the login password; clears
// any lock.
Json setPaymentPassword(const CommandScope& scope, const Json& body);

struct TransferFilter {
  std::optional<std::string> transferNo, status, destinationType;
  std::optional<std::int64_t> fromMs, toMs;
};
Page listTransfers(Database& db, const TransferFilter& filter, const PageRequest& page);
std::optional<Json> findTransfer(Database& db, const std::string& documentId);

struct TransferInput {
  std::string sourceProviderId;
  std::string destinationType;
  std::optional<std::string> destinationProviderId;
  std::int64_t amountMinor = 0;
  std::string reason;
};
// Reads and checks the body's shape (not the password).
TransferInput readTransferInput(const Json& body);
Json createTransfer(const CommandScope& scope, const TransferInput& input);
// "SECOND_APPROVE" or "REJECT" by an admin other than the initiator.
Json decideTransfer(const CommandScope& scope, const std::string& documentId,
                    const std::string& action, const std::string& reason,
                    std::int64_t expectedVersion);

}  // namespace krov::devapi::payments
