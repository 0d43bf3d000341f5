#pragma once
// Completion submissions and what follows them: the platform's first check, the owner's
// acceptance (with its deadline), acceptance arbitration, and the provider's and owner's side
// for test control.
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

// How long the owner has to accept once the first check passed.
inline constexpr std::int64_t kOwnerAcceptanceWindowMs = 72LL * 3600 * 1000;

struct CompletionQueueFilter {
  std::optional<std::string> serviceProviderNo, gameId;
  std::optional<std::int64_t> fromMs, toMs;
};
CompletionQueueFilter parseCompletionQueueFilter(const Request& request);

// Submissions waiting for the first check, oldest first; each carries the order's version.
PageOf pendingCompletions(Database& db, const CompletionQueueFilter& filter,
                          const PageRequest& page);
std::int64_t countPendingCompletions(Database& db);

struct CompletionReview {
  std::string submissionId;
  bool approve = false;
  std::int64_t expectedVersion = 0;
  std::optional<std::string> text;  // review note (approve) or rejection reason (reject)
};
// Approve: the order waits for the owner until the acceptance deadline. Reject: the order is
// back in progress and the provider submits attempt n+1. Records the reviewer's first-check
// duty on the order.
Json reviewCompletion(const CommandScope& scope, const CompletionReview& review);

struct Arbitration {
  std::string orderId;
  bool complete = false;  // COMPLETE, else REWORK
  std::string reason;
  std::int64_t expectedVersion = 0;
};
// Refused with 403 ADMIN_DUTY_CONFLICT for an admin who dispatched the order, configured its
// shares or performed its first check.
Json arbitrate(const CommandScope& scope, const Arbitration& arbitration);

// Orders whose acceptance deadline passed are completed as AUTO_CONFIRMED.
void confirmDueAcceptances(Database& db, std::int64_t nowMs);

// The provider's and the owner's side, for test control.
struct ProviderCompletion {
  std::string description;
  bool withImage = true;
  bool withVideo = true;
};
Json providerSubmitCompletion(const CommandScope& scope, const std::string& orderId,
                              const ProviderCompletion& completion);
// ACCEPT completes the order (OWNER_CONFIRMED); DISPUTE sends it to arbitration with the reason.
Json ownerAnswerAcceptance(const CommandScope& scope, const std::string& orderId, bool accept,
                           const std::string& reason);

// A business file of the order with demo content (a picture or the short clip); its row id.
std::int64_t storeDemoFile(Database& db, std::int64_t orderId, const std::string& purpose,
                           bool video, int variant, std::int64_t nowMs);

// First and repeated submissions (one without evidence) for the first-check queue.
void seedDemoCompletions(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::orders
