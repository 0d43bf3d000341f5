#pragma once
// Quote versions of custom orders: the pending-quote queue, the order's quote summary, the four
// operator commands, the owner's confirmation and payment, expiry and the demo quotes.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/envelope.h"
#include "http/exchange.h"
#include "orders/order_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::orders {

// Ordinary quotes stay valid a day; a restored one only half an hour.
inline constexpr std::int64_t kQuoteValidityMs = 24LL * 3600 * 1000;
inline constexpr std::int64_t kRestoredQuoteValidityMs = 30LL * 60 * 1000;

struct QuoteQueueFilter {
  std::optional<std::string> gameId, serviceTypeId, designatedServiceProviderNo;
};
QuoteQueueFilter parseQuoteQueueFilter(const Request& request);

// Custom orders waiting for a price, oldest first; each row carries the order's `version`.
PageOf pendingQuotes(Database& db, const QuoteQueueFilter& filter, const PageRequest& page);
std::int64_t countPendingQuotes(Database& db);

// The current quote (ACTIVE or ACCEPTED), else the latest ended one, else null.
Json quoteSummary(Database& db, std::int64_t orderId);

// Active quotes past their validity end as EXPIRED and their orders wait for a price again.
void expireDueQuotes(Database& db, std::int64_t nowMs);

struct QuoteTerms {
  std::int64_t ownerAmountMinor = 0;
  std::int64_t estimatedDurationMinutes = 0;
  std::int64_t costDeductionRateBps = 0;
  std::string description;
};

// Each command checks the order version the operator read and answers the new or changed quote
// with the order's status and version after the write.
Json submitQuote(const CommandScope& scope, const std::string& orderId,
                 std::int64_t expectedVersion, const QuoteTerms& terms);
Json replaceQuote(const CommandScope& scope, const std::string& orderId,
                  std::int64_t expectedVersion, const QuoteTerms& terms,
                  const std::string& adjustmentReason);
Json restoreQuote(const CommandScope& scope, const std::string& orderId, const std::string& quoteId,
                  std::int64_t expectedVersion, const std::string& reason);
Json cancelQuote(const CommandScope& scope, const std::string& orderId,
                 std::int64_t expectedVersion, const std::string& reason);

// The owner's side, for test control: accepting the active quote, then paying the order.
Json ownerConfirmQuote(const CommandScope& scope, const std::string& orderId);
Json ownerPayOrder(const CommandScope& scope, const std::string& orderId);

// Current and ended quotes for the demo custom orders (run once, after the demo orders).
void seedDemoQuotes(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::orders
