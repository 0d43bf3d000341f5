// Review moderation, the review period reset and appeal decisions.
#include <limits>

#include "app.h"
#include "http/body_fields.h"
#include "orders/handlers.h"
#include "orders/review_store.h"

namespace krov::devapi {
namespace {

// Upper bound for every expectedVersion check: a version must lie between 1 and the largest 32-bit
// signed value, though it is carried as a 64-bit integer.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

Result listReviews(Context& ctx) {
  // The parsed page goes both to the store query and to pageMeta, so the reported paging matches
  // the LIMIT and OFFSET that ran.
  const auto page = parsePageRequest(ctx.request);
  auto found = orders::listReviews(ctx.db, orders::parseReviewFilter(ctx.request), page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result listAppeals(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto found = orders::listAppeals(ctx.db, orders::parseAppealFilter(ctx.request), page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result changeVisibility(Context& ctx) {
  // The reason must be 5 to 1000 long and the status at most 16. Whether the status is HIDDEN or
  // VISIBLE is left to visibilityRefusal, which answers 400 for anything else.
  BodyFields f(ctx.body, {"reason", "status", "expectedVersion"});
  const auto reason = requireReason(f, "reason", 5, 1000);
  const auto to = f.requiredString("status", 16);
  return Result::of(
      orders::changeReviewVisibility(ctx.commandScope(), ctx.param("reviewId"), to,
                                     f.requiredInteger("expectedVersion", 1, kMaxVersion), reason));
}

Result deleteReview(Context& ctx) {
  BodyFields f(ctx.body, {"reason", "expectedVersion"});
  const auto reason = requireReason(f, "reason", 5, 1000);
  return Result::of(orders::deleteReview(ctx.commandScope(), ctx.param("reviewId"),
                                         f.requiredInteger("expectedVersion", 1, kMaxVersion),
                                         reason));
}

Result resetReviewPeriod(Context& ctx) {
  BodyFields f(ctx.body, {"reason", "expectedVersion"});
  // A reset takes a longer reason than moderation, and its expectedVersion is checked against the
  // order's version, not a review's.
  const auto reason = requireReason(f, "reason", 5, 3000);
  return Result::of(orders::resetReviewPeriod(ctx.commandScope(), ctx.param("orderId"),
                                              f.requiredInteger("expectedVersion", 1, kMaxVersion),
                                              reason));
}

Result decideAppeal(Context& ctx) {
  BodyFields f(ctx.body, {"decision", "reason", "expectedVersion", "appliedAction",
                          "resolvedRating", "resolvedContent"});
  const auto reason = requireReason(f, "reason", 5, 3000);
  // resolvedRating starts absent and is filled below from the raw value, so a wrong JSON type
  // reaches the rule instead of failing as a body error.
  orders::AppealDecision decision{f.requiredString("decision", 16),
                                  f.optionalString("appliedAction", 32), std::nullopt,
                                  f.optionalString("resolvedContent", 2000)};
  // Trimmed here, so stored text has no surrounding blanks. All-blank text becomes empty, which
  // the rule refuses for actions that set content.
  if (decision.resolvedContent) decision.resolvedContent = trim(*decision.resolvedContent);
  // A rating that is not a whole number is the rule's 422, not a malformed body.
  if (f.has("resolvedRating") && !f.raw("resolvedRating").is_null()) {
    const auto& raw = f.raw("resolvedRating");
    // Any non-integer becomes 0, so 4.5 or "4" yields 0. The rule rejects that as outside 1 to 5
    // under MODIFY_RATING or MODIFY_BOTH, and as an unwanted rating under other actions; null
    // stays absent.
    decision.resolvedRating = raw.is_number_integer() ? raw.get<std::int64_t>() : 0;
  }
  return Result::of(orders::decideAppeal(ctx.commandScope(), ctx.param("appealId"),
                                         f.requiredInteger("expectedVersion", 1, kMaxVersion),
                                         decision, reason));
}

}  // namespace

// Each operation name is bound to its handler behind a permission. Listing needs review.read, and
// hiding, showing, deleting and deciding appeals need review.moderate. A review period reset needs
// review.window.reset.
void registerReviewHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("reviewList", {Access::allOf({"review.read"}), listReviews});
  d.add("reviewAppealsList", {Access::allOf({"review.read"}), listAppeals});
  d.add("reviewVisibility", {Access::allOf({"review.moderate"}), changeVisibility});
  d.add("reviewDelete", {Access::allOf({"review.moderate"}), deleteReview});
  d.add("reviewWindowReset", {Access::allOf({"review.window.reset"}), resetReviewPeriod});
  d.add("reviewAppealsDecide", {Access::allOf({"review.moderate"}), decideAppeal});
}

}  // namespace krov::devapi
