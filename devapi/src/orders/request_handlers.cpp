// The reassignment, change and collaboration request queues and their commands.
#include <limits>

#include "app.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "orders/handlers.h"
#include "orders/request_store.h"

namespace krov::devapi {
namespace {

// Upper bound for expectedVersion: a version from 0 up to the largest 32-bit signed value is
// accepted, and anything larger is refused during field validation before it reaches the store.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

// Combines a store page with pagination metadata built from the same PageRequest and the store's
// total. The page is taken by value so its items can be moved into the result.
Result paged(orders::PageOf page, const PageRequest& request) {
  return Result::of(std::move(page.items), pageMeta(request, page.total));
}

// APPROVE (the default) or REJECT.
bool approves(const BodyFields& f) {
  // A missing decision counts as APPROVE. Any value other than the two codes is refused with
  // VALIDATION_ERROR naming the field.
  const auto decision = f.optionalString("decision", 16).value_or("APPROVE");
  if (decision != "APPROVE" && decision != "REJECT") {
    throw badRequest("VALIDATION_ERROR", "decision 只能是 APPROVE 或 REJECT",
                     Json{{"field", "decision"}});
  }
  return decision == "APPROVE";
}

// Every command in this file sends this value to the store, which compares it with the row's
// current version before writing.
std::int64_t expectedVersion(const BodyFields& f) {
  return f.requiredInteger("expectedVersion", 0, kMaxVersion);
}

// The list handlers share one pattern: parse the page, parse that queue's filter, then wrap the
// store page.
Result ownerRequests(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(
      orders::listOwnerRequests(ctx.db, orders::parseOwnerRequestFilter(ctx.request), page), page);
}

Result decideOwnerRequest(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "decision", "reason"});
  // C++ leaves the evaluation order of these arguments unspecified, so when several body fields
  // are invalid, which validation error is reported first is not fixed.
  return Result::of(orders::decideOwnerRequest(ctx.commandScope(), ctx.param("requestId"),
                                               expectedVersion(f), approves(f), requireReason(f)));
}

Result changeRequests(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(
      orders::listChangeRequests(ctx.db, orders::parseChangeRequestFilter(ctx.request), page),
      page);
}

Result changeRequest(Context& ctx) {
  return Result::of(orders::changeRequestById(ctx.db, ctx.param("requestId")));
}

Result createChangeRequest(Context& ctx) {
  BodyFields f(ctx.body,
               {"proposedServiceProviderId", "reason", "proposedDeadlineAt", "expectedVersion"});
  // The deadline is optional. An absent field or a JSON null leaves it empty, and a string that
  // msFromIso cannot parse is rejected.
  std::optional<std::int64_t> deadline;
  if (f.has("proposedDeadlineAt") && !f.raw("proposedDeadlineAt").is_null()) {
    deadline = msFromIso(f.requiredString("proposedDeadlineAt", 64));
    if (!deadline) {
      throw badRequest("VALIDATION_ERROR", "时间格式无效", Json{{"field", "proposedDeadlineAt"}});
    }
  }
  // The version passed here is the order's version, not a request's, because a new change request
  // is checked against the order it targets.
  return Result::of(orders::createChangeRequest(
      ctx.commandScope(),
      orders::NewChangeRequest{ctx.param("orderId"),
                               f.requiredString("proposedServiceProviderId", 64), requireReason(f),
                               deadline, expectedVersion(f)}));
}

Result forceChangeRequest(Context& ctx) {
  // Takes the same body as the owner-request decision, but the store accepts both pending and
  // expired change requests.
  BodyFields f(ctx.body, {"expectedVersion", "decision", "reason"});
  return Result::of(orders::forceChangeRequest(ctx.commandScope(), ctx.param("requestId"),
                                               expectedVersion(f), approves(f), requireReason(f)));
}

Result collaborationRequests(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(orders::listCollaborationRequests(
                   ctx.db, orders::parseCollaborationFilter(ctx.request), page),
               page);
}

Result collaborationRequest(Context& ctx) {
  return Result::of(orders::collaborationRequestById(ctx.db, ctx.param("requestId")));
}

Result decideCollaborationRequest(Context& ctx) {
  BodyFields f(ctx.body, {"decision", "expectedVersion", "reason"});
  const bool approve = approves(f);
  // An approval may carry a note; a rejection needs its reason.
  std::optional<std::string> reason;
  // A rejection always runs requireReason, even when the field is absent. An approval runs it only
  // when a reason is sent, with 1 rather than 5 as the lower bound.
  if (!approve || f.has("reason")) reason = requireReason(f, "reason", approve ? 1 : 5, 3000);
  return Result::of(orders::decideCollaborationRequest(ctx.commandScope(), ctx.param("requestId"),
                                                       expectedVersion(f), approve, reason));
}

}  // namespace

// Registers nine commands. Owner requests need assignment.reassignment.manage. Creating a change
// request needs both assignment.manage and order.read. Forcing one needs assignment.change.force.
// All the others need assignment.manage.
void registerRequestHandlers(App& app) {
  auto& d = app.dispatcher();
  const auto owners = Access::allOf({"assignment.reassignment.manage"});
  const auto dispatcher = Access::allOf({"assignment.manage"});
  d.add("dispatchOwnerReassignmentRequests", {owners, ownerRequests});
  d.add("dispatchOwnerReassignmentDecision", {owners, decideOwnerRequest});
  d.add("dispatchServiceProviderChangeRequests", {dispatcher, changeRequests});
  d.add("dispatchServiceProviderChangeRequest", {dispatcher, changeRequest});
  d.add("dispatchCreateChangeRequest",
        {Access::allOf({"assignment.manage", "order.read"}), createChangeRequest});
  d.add("dispatchForceChangeRequest",
        {Access::allOf({"assignment.change.force"}), forceChangeRequest});
  d.add("dispatchCollaborationRequests", {dispatcher, collaborationRequests});
  d.add("dispatchCollaborationRequest", {dispatcher, collaborationRequest});
  d.add("dispatchCollaborationRequestDecision", {dispatcher, decideCollaborationRequest});
}

}  // namespace krov::devapi
