// The customer-acceptance operations: the first-check queue and review, and arbitration.
#include <limits>

#include "app.h"
#include "http/body_fields.h"
#include "orders/completion_store.h"
#include "orders/handlers.h"

namespace krov::devapi {
namespace {

// Upper bound for expectedVersion: the field holds 64 bits, but anything above the 32-bit signed
// maximum is refused.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

Result pendingCompletions(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto found =
      orders::pendingCompletions(ctx.db, orders::parseCompletionQueueFilter(ctx.request), page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

// The decision must be exactly APPROVE or REJECT. On approval the note is optional: an absent or
// whitespace-only reviewNote leaves the text empty. Otherwise requireReason reads it with bounds 1
// and 2000. A rejection always needs rejectionReason with bounds 5 and 3000.
Result reviewCompletion(Context& ctx) {
  BodyFields f(ctx.body, {"decision", "expectedVersion", "reviewNote", "rejectionReason"});
  const auto decision = f.requiredString("decision", 16);
  if (decision != "APPROVE" && decision != "REJECT") {
    throw badRequest("VALIDATION_ERROR", "初验结论只能是 APPROVE 或 REJECT",
                     Json{{"field", "decision"}});
  }
  orders::CompletionReview review;
  review.submissionId = ctx.param("submissionId");
  review.approve = decision == "APPROVE";
  review.expectedVersion = f.requiredInteger("expectedVersion", 1, kMaxVersion);
  if (review.approve) {
    const auto note = f.optionalString("reviewNote", 8000);
    // The 8000 limit only screens the raw value for blankness; the stored text comes from the
    // second, stricter read.
    if (note && !trim(*note).empty()) review.text = requireReason(f, "reviewNote", 1, 2000);
  } else {
    review.text = requireReason(f, "rejectionReason", 5, 3000);
  }
  return Result::of(orders::reviewCompletion(ctx.commandScope(), review));
}

// COMPLETE finishes the order and REWORK sends it back to the provider. Either way a reason with
// bounds 5 and 3000 is required.
Result arbitrate(Context& ctx) {
  BodyFields f(ctx.body, {"decision", "reason", "expectedVersion"});
  const auto decision = f.requiredString("decision", 16);
  if (decision != "REWORK" && decision != "COMPLETE") {
    throw badRequest("VALIDATION_ERROR", "仲裁结论只能是 REWORK 或 COMPLETE",
                     Json{{"field", "decision"}});
  }
  orders::Arbitration a;
  a.orderId = ctx.param("orderId");
  a.complete = decision == "COMPLETE";
  a.reason = requireReason(f, "reason", 5, 3000);
  a.expectedVersion = f.requiredInteger("expectedVersion", 1, kMaxVersion);
  return Result::of(orders::arbitrate(ctx.commandScope(), a));
}

}  // namespace

// The queue needs both acceptance.manage and order.read, while the two commands need only
// acceptance.manage.
void registerCompletionHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("acceptancePending",
        {Access::allOf({"acceptance.manage", "order.read"}), pendingCompletions});
  d.add("acceptanceReview", {Access::allOf({"acceptance.manage"}), reviewCompletion});
  d.add("acceptanceArbitrate", {Access::allOf({"acceptance.manage"}), arbitrate});
}

}  // namespace krov::devapi
