#pragma once
// Which quote commands an order allows: pure rules shared by the commands and their tests.
#include <optional>
#include <string>

#include "http/api_failure.h"

namespace krov::devapi::orders {

// A quote the owner can still act on, and one that ended and may only be restored.
bool isCurrentQuoteStatus(const std::string& status);  // ACTIVE, ACCEPTED
bool isEndedQuoteStatus(const std::string& status);    // SUPERSEDED, CANCELLED, EXPIRED

struct QuoteOrderState {
  std::string orderType;
  std::string orderStatus;
  std::optional<std::string> currentQuoteStatus;  // the ACTIVE or ACCEPTED version, if any
  bool hasQuotes = false;                         // any version at all
};

std::optional<ApiFailure> submitRefusal(const QuoteOrderState& order);
std::optional<ApiFailure> replaceRefusal(const QuoteOrderState& order);
// `sourceStatus` is the status of the quote to restore, nullopt when it is not this order's.
std::optional<ApiFailure> restoreRefusal(const QuoteOrderState& order,
                                         const std::optional<std::string>& sourceStatus);
std::optional<ApiFailure> cancelRefusal(const QuoteOrderState& order);
// The owner's side: confirming the active quote, then paying for it.
std::optional<ApiFailure> ownerConfirmRefusal(const QuoteOrderState& order);
std::optional<ApiFailure> ownerPayRefusal(const QuoteOrderState& order);

}  // namespace krov::devapi::orders
