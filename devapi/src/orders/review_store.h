#pragma once
// Owners' reviews of finished orders and providers' appeals against them: the two lists, the
// moderation commands, the review period reset, appeal decisions, the owner's and the
// provider's side for test control, and the demo reviews.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/envelope.h"
#include "http/exchange.h"
#include "orders/order_store.h"
#include "orders/review_rules.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::orders {

// A reset review period runs a full week from the reset.
inline constexpr std::int64_t kReviewPeriodMs = 7LL * 24 * 3600 * 1000;

struct ReviewFilter {
  std::optional<std::string> serviceProviderNo, status;
  std::optional<std::int64_t> rating, fromMs, toMs;
};
struct AppealFilter {
  std::optional<std::string> serviceProviderNo, status;
};
ReviewFilter parseReviewFilter(const Request& request);
AppealFilter parseAppealFilter(const Request& request);

// Reviews newest first; appeals oldest first, so pending ones are decided in the order filed.
PageOf listReviews(Database& db, const ReviewFilter& filter, const PageRequest& page);
PageOf listAppeals(Database& db, const AppealFilter& filter, const PageRequest& page);

// The order's review for its detail, or null before the owner reviewed it.
Json orderReview(Database& db, std::int64_t orderId);

// Each moderation checks the review version the operator read and answers the review after it.
Json changeReviewVisibility(const CommandScope& scope, const std::string& reviewId,
                            const std::string& to, std::int64_t expectedVersion,
                            const std::string& reason);
Json deleteReview(const CommandScope& scope, const std::string& reviewId,
                  std::int64_t expectedVersion, const std::string& reason);
// A new full review period from now, against the order version the operator read.
Json resetReviewPeriod(const CommandScope& scope, const std::string& orderId,
                       std::int64_t expectedVersion, const std::string& reason);
Json decideAppeal(const CommandScope& scope, const std::string& appealId,
                  std::int64_t expectedVersion, const AppealDecision& decision,
                  const std::string& reason);

// The owner's review and the provider's appeal, for test control.
struct OwnerReview {
  std::int64_t rating = 0;
  std::string content;
  bool anonymous = false;
};
Json ownerPostReview(const CommandScope& scope, const std::string& orderId,
                     const OwnerReview& review);
struct ProviderAppeal {
  std::optional<std::string> expectedAction;
  std::string reason;
  std::optional<std::int64_t> suggestedRating;
  std::optional<std::string> suggestedContent;
};
Json providerFileAppeal(const CommandScope& scope, const std::string& reviewId,
                        const ProviderAppeal& appeal);

// Reviews of every status and star and appeals in each status on the demo orders; some
// completed orders stay unreviewed, one of them past its review period (run once, after them).
void seedDemoReviews(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::orders
