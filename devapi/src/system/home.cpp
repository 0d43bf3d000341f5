/*
 * Registers the public health check and the signed-in dashboard to-do counts, then chains the
 * dictionary and notification registrations. Each to-do rule pairs a key with the permission codes
 * that unlock it and a counting function. The handler runs only the rules the caller may see, so a
 * key the actor lacks every code for is absent from the reply rather than zero.
 */
#include "app.h"
#include "core/iso_time.h"
#include "orders/after_sale_store.h"
#include "orders/completion_store.h"
#include "orders/order_store.h"
#include "orders/quote_store.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

Result health(Context&) { return Result::noContent(); }

using TodoCount = std::int64_t (*)(Database& db, std::int64_t nowMs);

struct TodoRule {
  const char* key;
  std::vector<std::string> codes;  // any of
  TodoCount count;
};

// Only the to-dos whose store exists; after-sales, settlements and the event outbox join
// as their stores are added. Queues count through the same store functions that list them.
const std::vector<TodoRule>& todoRules() {
  static const std::vector<TodoRule> kRules = {
      {"pendingQuotes",
       {"quote.manage", "quote.price.manage"},
       [](Database& db, std::int64_t) { return orders::countPendingQuotes(db); }},
      {"pendingDispatch",
       {"assignment.manage"},
       [](Database& db, std::int64_t) { return orders::countPendingDispatch(db); }},
      {"progressRisks",
       {"order.monitor"},
       [](Database& db, std::int64_t now) { return orders::countProgressRisks(db, now); }},
      {"pendingCompletions",
       {"acceptance.manage"},
       [](Database& db, std::int64_t) { return orders::countPendingCompletions(db); }},
      {"activeAfterSales",
       {"after-sale.read", "after-sale.manage", "after-sale.refund-preview",
        "after-sale.refund-decision", "financial.dual-approve"},
       [](Database& db, std::int64_t) { return orders::countActiveCases(db); }},
  };
  return kRules;
}

Result todos(Context& ctx) {
  const auto& actor = ctx.user();
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  Json counts = Json::object();
  for (const auto& rule : todoRules()) {
    // A rule counts when the actor holds any one of its codes: an actor holding only
    // quote.price.manage gets pendingQuotes and no other key.
    if (isAllowed(Access::anyOf(rule.codes), actor)) counts[rule.key] = rule.count(db, now);
  }
  // One clock reading feeds every count and generatedAt, so progress risks are measured against
  // the reported time.
  return Result::of(Json{{"todos", std::move(counts)}, {"generatedAt", isoFromMs(now)}});
}

}  // namespace

void registerSystemHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("strapiHealth", {Access::publicAccess(), health});
  d.add("dashboardTodos", {Access::signedIn(), todos});
  registerDictionaryHandlers(app);
  registerNotificationHandlers(app);
}

}  // namespace krov::devapi
