#include "app.h"
#include "core/iso_time.h"
#include "orders/order_store.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

Result health(Context&) { return Result::noContent(); }

struct TodoRule {
  const char* key;
  std::vector<std::string> codes;  // any of
  const char* sql;
};

// Only the to-dos whose store exists; after-sales, settlements and the event outbox join
// as their stores are added.
const std::vector<TodoRule>& todoRules() {
  static const std::vector<TodoRule> kRules = {
      {"pendingQuotes",
       {"quote.manage", "quote.price.manage"},
       "SELECT COUNT(*) FROM orders WHERE status = 'PENDING_QUOTE'"},
      {"pendingDispatch",
       {"assignment.manage"},
       "SELECT COUNT(*) FROM orders WHERE status = 'PENDING_ASSIGNMENT'"},
      // Counted by the order anomaly rules, the same ones the anomaly queue lists.
      {"progressRisks", {"order.monitor"}, nullptr},
      {"pendingCompletions",
       {"acceptance.manage"},
       "SELECT COUNT(*) FROM orders WHERE status = 'PLATFORM_REVIEW'"},
  };
  return kRules;
}

Result todos(Context& ctx) {
  const auto& actor = ctx.user();
  auto& db = ctx.app.db();
  const auto now = ctx.app.clock().nowMs();
  Json counts = Json::object();
  for (const auto& rule : todoRules()) {
    if (!isAllowed(Access::anyOf(rule.codes), actor)) continue;
    if (!rule.sql) {
      counts[rule.key] = orders::countProgressRisks(db, now);
      continue;
    }
    const std::string sql = rule.sql;
    const auto n = sql.find('?') != std::string::npos ? db.scalar(sql, now) : db.scalar(sql);
    counts[rule.key] = n.value_or(0);
  }
  return Result::of(Json{{"todos", std::move(counts)}, {"generatedAt", isoFromMs(now)}});
}

}  // namespace

void registerSystemHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("strapi_get_health", {Access::publicAccess(), health});
  d.add("admin_get_admin_esports_v1_dashboard_todos", {Access::signedIn(), todos});
  registerDictionaryHandlers(app);
  registerNotificationHandlers(app);
}

}  // namespace krov::devapi
