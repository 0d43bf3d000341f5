// The operations center: business user lookup, dead outbox events and their retry, and the
// test control that makes an event type fail or runs one delivery pass.
#include <climits>

#include "app.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "scenario/handlers.h"
#include "system/handlers.h"
#include "system/outbox_store.h"

namespace krov::devapi {
namespace {

// Masks all but the first 3 and last 4 digits of a phone number.
std::string maskedPhone(const std::string& phone) {
  // Numbers shorter than 8 characters are starred completely, because keeping 3 plus 4 characters
  // would show almost all of them. Example: "12345678901" (11 characters) becomes "123" + 4 stars
  // + "8901".
  if (phone.size() < 8) return std::string(phone.size(), '*');
  return phone.substr(0, 3) + std::string(phone.size() - 7, '*') + phone.substr(phone.size() - 4);
}

// SQL fragment added to the active-order count. An order counts as active when its status is not
// one of the four listed; under SQL rules a NULL status matches neither count.
constexpr const char* kActiveOrder =
    "status NOT IN ('COMPLETED', 'REFUNDED', 'PARTIALLY_REFUNDED', 'CLOSED')";

// The first letter of the trimmed number picks the table: V for owners, D for service providers. A
// bad length, an unknown prefix and a missing row all throw the same not-found failure.
Result lookupUser(Context& ctx) {
  const auto number = trim(ctx.onlyParam());
  const auto missing = [] {
    return notFound("BUSINESS_USER_NOT_FOUND", "未找到该业务用户，或当前账号无权查看");
  };
  // Allowed lengths are 6 to 32 characters inclusive, counted after trimming, so number[0] below
  // always exists.
  if (number.size() < 6 || number.size() > 32) throw missing();
  const char kind = number[0];
  if (kind != 'V' && kind != 'D') throw missing();
  const bool owner = kind == 'V';
  // The owner query selects empty strings as level and work_status so both queries return the same
  // columns; only the provider branch reads them.
  auto st = ctx.db.prepare(
      owner ? "SELECT id, document_id, business_no, nickname, phone, account_status, "
              "'' AS level, '' AS work_status, created_at FROM owners WHERE business_no = ?"
            : "SELECT id, document_id, business_no, nickname, phone, account_status, level, "
              "work_status, created_at FROM service_providers WHERE business_no = ?");
  st.bindAll(number);
  if (!st.next()) throw missing();
  const auto id = st.integer("id");
  // Only these two fixed literals are concatenated into the SQL; the id itself is bound as a
  // parameter.
  const auto column = std::string(owner ? "owner_id" : "service_provider_id");
  // value_or(0) gives a count of 0 when the scalar query yields no value.
  const auto orders =
      ctx.db.scalar("SELECT COUNT(*) FROM orders WHERE " + column + " = ?", id).value_or(0);
  const auto active =
      ctx.db.scalar("SELECT COUNT(*) FROM orders WHERE " + column + " = ? AND " + kActiveOrder, id)
          .value_or(0);
  Json profile{{"displayName", st.text("nickname")},
               {"documentId", st.text("document_id")},
               {"phone", maskedPhone(st.text("phone"))},
               {"accountStatus", st.text("account_status")},
               {"registeredAt", isoFromMs(st.integer("created_at"))}};
  // Only service providers get level and workStatus in their profile.
  if (!owner) {
    profile["level"] = st.text("level");
    profile["workStatus"] = st.text("work_status");
  }
  return Result::of(Json{{"businessNo", st.text("business_no")},
                         {"accountType", owner ? "OWNER" : "SERVICE_PROVIDER"},
                         {"blocked", st.text("account_status") != "ACTIVE"},
                         {"orderCount", orders},
                         {"activeOrderCount", active},
                         {"profile", std::move(profile)}});
}

// A missing, empty or whitespace-only eventType means no filter. After trimming, more than 120
// characters is refused with VALIDATION_ERROR.
Result deadEvents(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto eventType = ctx.request.queryValue("eventType");
  if (eventType) {
    *eventType = trim(*eventType);
    if (eventType->empty()) eventType.reset();
    if (eventType && eventType->size() > 120) throw badRequest("VALIDATION_ERROR", "查询条件过长");
  }
  auto dead = outbox::deadEvents(ctx.db, eventType, page.offset(), page.pageSize);
  // The total comes from a separate count, so the page metadata covers all dead events and not
  // just this page.
  return Result::of(std::move(dead.items), pageMeta(page, dead.total));
}

// The event is named by the route's single parameter, and the reason is read through the command
// with the limits 5 and 3000.
Result retryEvent(Context& ctx) {
  BodyFields f(ctx.body, {"reason"});
  Command command(ctx.commandScope(), outbox::kOutboxEvents, ctx.onlyParam());
  const auto reason = command.reason(f, 5, 3000);
  const auto before = command.load(outbox::findEvent);
  // The retry carries no version: it applies to the event as just read.
  command.expectVersion(before["version"].get<std::int64_t>(),
                        before["version"].get<std::int64_t>());
  // Any status other than DEAD is refused with the OUTBOX_EVENT_NOT_DEAD conflict.
  command.require(outbox::retryRefusal(before["status"].get<std::string>()));
  // attempts returns to 0 and the failure fields are cleared, so the delivery loop gives the event
  // its full allowance of attempts again.
  command.update(
      "status = 'PENDING', attempts = 0, failure_code = NULL, failure_summary = NULL, "
      "updated_at = ?",
      command.scope().nowMs);
  // The event is read again so that the response and the audit show the stored state after the
  // update.
  auto after = command.load(outbox::findEvent);
  // The audit records status and attempts before and after. The business number is attached only
  // when the event has one; otherwise it is JSON null.
  command.audit(AuditEntry{"OPERATIONS", "OUTBOX_EVENT_RETRIED", "OUTBOX_EVENT", "", reason,
                           Json{{"status", before["status"]}, {"attempts", before["attempts"]}},
                           Json{{"status", after["status"]}, {"attempts", after["attempts"]}},
                           before["aggregateBusinessNo"].is_string()
                               ? std::optional(before["aggregateBusinessNo"].get<std::string>())
                               : std::nullopt});
  return Result::of(std::move(after));
}

// Only callable from loopback. failing=true adds the type to outbox_failing_types, and a duplicate
// is ignored by ON CONFLICT. failing=false removes it. deliverPending then counts events of listed
// types as failed deliveries.
Result setFailing(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"eventType", "failing"});
  const auto type = f.requiredString("eventType", 120);
  if (f.requiredBool("failing")) {
    ctx.db.run("INSERT INTO outbox_failing_types (event_type) VALUES (?) ON CONFLICT DO NOTHING",
               type);
  } else {
    ctx.db.run("DELETE FROM outbox_failing_types WHERE event_type = ?", type);
  }
  return Result::noContent();
}

Result deliverNow(Context& ctx) {
  requireLoopback(ctx);
  // Runs one pass immediately and returns how many pending events it processed, at most 200.
  return Result::of(Json{{"delivered", outbox::deliverPending(ctx.db, ctx.app.clock().nowMs())}});
}

}  // namespace

void registerOperationsHandlers(App& app) {
  auto& d = app.dispatcher();
  // User lookup requires user.read; both outbox operations require system.manage.
  d.add("userLookup", {Access::allOf({"user.read"}), lookupUser});
  d.add("outboxDeadList", {Access::allOf({"system.manage"}), deadEvents});
  d.add("outboxRetry", {Access::allOf({"system.manage"}), retryEvent});
}

void addOutboxTestControlRoutes(OperationTable& table) {
  table.add(Operation{"dev_post_outbox_failing", "dev_post_outbox_failing", "POST",
                      "/dev/v1/outbox/failing", false, "devapi"});
  table.add(Operation{"dev_post_outbox_deliver", "dev_post_outbox_deliver", "POST",
                      "/dev/v1/outbox/deliver", false, "devapi"});
}

void registerOutboxTestControlHandlers(App& app) {
  auto& d = app.dispatcher();
  // Public access at dispatch; the requireLoopback call inside each handler is what limits these
  // routes.
  d.add("dev_post_outbox_failing", {Access::publicAccess(), setFailing});
  d.add("dev_post_outbox_deliver", {Access::publicAccess(), deliverNow});
}

}  // namespace krov::devapi
