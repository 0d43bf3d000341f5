// The quote workbench's operations and the owner's side of a quote for test control.
#include <cctype>
#include <limits>

#include "app.h"
#include "http/body_fields.h"
#include "orders/handlers.h"
#include "orders/order_rules.h"
#include "orders/quote_store.h"

namespace krov::devapi {
namespace {

// Upper bound for expectedVersion: the largest 32-bit signed value. Each command reads
// expectedVersion with a range of 1 to this, so 0, negatives and larger numbers get a 400 before
// the store is touched.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();
// A hundred million yuan: far above any real order, far below overflow.
constexpr std::int64_t kMaxAmountMinor = 10'000'000'000LL;

// Fen as a decimal string (the contract's form of amounts) or a plain JSON integer.
std::int64_t amountMinor(const BodyFields& fields, const char* name) {
  const auto& value = fields.raw(name);
  // Declared to return int64 only so it can sit in the ternaries and returns below; it always
  // throws a 400 that names the offending field.
  const auto refuse = [&]() -> std::int64_t {
    throw badRequest("VALIDATION_ERROR", "报价金额须为 0 或正整数分", Json{{"field", name}});
  };
  if (value.is_number_integer()) {
    const auto minor = value.get<std::int64_t>();
    return minor >= 0 && minor <= kMaxAmountMinor ? minor : refuse();
  }
  if (!value.is_string()) return refuse();
  const auto text = value.get<std::string>();
  // Empty strings and strings longer than 12 characters are refused. Every character must be a
  // digit, so signs, spaces and decimals fail, while leading zeros pass ("007" gives 7). The
  // 11-digit string "10000000000" equals the cap and is accepted; "10000000001" is refused at the
  // cap check.
  if (text.empty() || text.size() > 12) return refuse();
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return refuse();
  }
  // The text is 1 to 12 digits at this point, so stoll cannot overflow.
  const auto minor = std::stoll(text);
  return minor <= kMaxAmountMinor ? minor : refuse();
}

// A braced initializer evaluates its elements left to right, so the amount is validated first.
// Duration must be 1 to 525600 minutes (one year), the cost deduction rate 0 to kRateBase basis
// points, and the description 1 to 2000 characters.
orders::QuoteTerms quoteTerms(const BodyFields& f) {
  return orders::QuoteTerms{amountMinor(f, "ownerAmountMinor"),
                            f.requiredInteger("estimatedDurationMinutes", 1, 525600),
                            f.requiredInteger("costDeductionRateBps", 0, orders::kRateBase),
                            requireReason(f, "description", 1, 2000)};
}

// Expiring first means a PENDING_OWNER_CONFIRMATION order whose quote lapsed is back in
// PENDING_QUOTE before the queue is read, so it is listed on this page.
Result pendingQuotes(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto& db = ctx.db;
  orders::expireDueQuotes(db, ctx.app.clock().nowMs());
  auto found = orders::pendingQuotes(db, orders::parseQuoteQueueFilter(ctx.request), page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result submitQuote(Context& ctx) {
  BodyFields f(ctx.body, {"ownerAmountMinor", "estimatedDurationMinutes", "costDeductionRateBps",
                          "description", "expectedVersion"});
  return Result::of(orders::submitQuote(ctx.commandScope(), ctx.param("orderId"),
                                        f.requiredInteger("expectedVersion", 1, kMaxVersion),
                                        quoteTerms(f)));
}

// The terms and the adjustment reason are both validated before the store command opens, so a bad
// field gets a 400 without any version check or write.
Result replaceQuote(Context& ctx) {
  BodyFields f(ctx.body, {"ownerAmountMinor", "estimatedDurationMinutes", "costDeductionRateBps",
                          "description", "expectedVersion", "adjustmentReason"});
  const auto terms = quoteTerms(f);
  const auto reason = requireReason(f, "adjustmentReason", 1, 3000);
  return Result::of(orders::replaceQuote(ctx.commandScope(), ctx.param("orderId"),
                                         f.requiredInteger("expectedVersion", 1, kMaxVersion),
                                         terms, reason));
}

// The quote to restore comes from the path, not the body; the store only accepts it if it belongs
// to the order in the path.
Result restoreQuote(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "reason"});
  const auto reason = requireReason(f, "reason", 1, 3000);
  return Result::of(
      orders::restoreQuote(ctx.commandScope(), ctx.param("orderId"), ctx.param("quoteId"),
                           f.requiredInteger("expectedVersion", 1, kMaxVersion), reason));
}

Result cancelQuote(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "reason"});
  const auto reason = requireReason(f, "reason", 1, 3000);
  return Result::of(orders::cancelQuote(ctx.commandScope(), ctx.param("orderId"),
                                        f.requiredInteger("expectedVersion", 1, kMaxVersion),
                                        reason));
}

}  // namespace

void registerQuoteHandlers(App& app) {
  auto& d = app.dispatcher();
  // The queue first ends the quotes whose validity passed, so their orders are listed again.
  d.add("quotesPending", Handler::writingRead(Access::allOf({"quote.manage"}), pendingQuotes));
  d.add("quotesSubmit", {Access::allOf({"quote.manage"}), submitQuote});
  d.add("quotesReplace", {Access::allOf({"quote.manage"}), replaceQuote});
  // Restoring needs quote.price.manage, whereas the other quote commands need quote.manage.
  d.add("quotesRestore", {Access::allOf({"quote.price.manage"}), restoreQuote});
  d.add("quotesCancel", {Access::allOf({"quote.manage"}), cancelQuote});
}

}  // namespace krov::devapi
