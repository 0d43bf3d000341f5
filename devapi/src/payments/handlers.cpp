/*
 * Connects the payment center's operations to the payment stores. Each handler reads query filters
 * or body fields, checks the payment password where a step needs one, calls one store function and
 * wraps its JSON or page in a Result. Text filters are trimmed, coded filters must match a fixed
 * list and time filters are parsed from ISO text, so a bad value ends the request with 400 before
 * any store is called. registerHandlers binds each operation name to a permission rule and a
 * handler. The /dev/v1 test-control operations are added to the operation table and bound with
 * public access, and each of their handlers calls requireLoopback first.
 */
#include "payments/handlers.h"

#include "app.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "payments/commission_store.h"
#include "payments/payment_order_store.h"
#include "payments/payment_rules.h"
#include "payments/transfer_store.h"
#include "payments/wallet_store.h"
#include "payments/withdrawal_store.h"
#include "scenario/handlers.h"

namespace krov::devapi::payments {
namespace {

// A missing parameter and one that trims to nothing both give nullopt, so "?keyword=%20" filters
// the same as no keyword at all; otherwise the trimmed text is the filter.
std::optional<std::string> textFilter(const Context& ctx, const char* name) {
  auto value = ctx.request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// A coded filter: one of `allowed`, else 400 (never pasted into SQL either way).
std::optional<std::string> choiceFilter(const Context& ctx, const char* name,
                                        std::initializer_list<const char*> allowed) {
  // The trimmed value must equal one allowed code exactly and with the same case, so " ENABLED "
  // passes but "enabled" is a 400.
  auto value = textFilter(ctx, name);
  if (!value) return std::nullopt;
  for (const char* a : allowed) {
    if (*value == a) return value;
  }
  throw badRequest("VALIDATION_ERROR", std::string("筛选条件 ") + name + " 的取值无效");
}

// An absent or blank value sets no bound; any other text must parse through msFromIso into epoch
// milliseconds, or the request fails with 400.
std::optional<std::int64_t> timeFilter(const Context& ctx, const char* name) {
  auto value = textFilter(ctx, name);
  if (!value) return std::nullopt;
  auto ms = msFromIso(*value);
  if (!ms) throw badRequest("VALIDATION_ERROR", std::string("时间筛选 ") + name + " 格式无效");
  return ms;
}

// Moves the store's items into the Result and builds the paging metadata from the request and the
// filtered total.
Result paged(Page page, const PageRequest& request) {
  return Result::of(std::move(page.items), pageMeta(request, page.total));
}

// The entryType codes the ledger filter accepts; choiceFilter rejects any other value with 400.
constexpr std::initializer_list<const char*> kLedgerTypes = {"RECHARGE",
                                                             "ORDER_PAYMENT_HOLD",
                                                             "ORDER_PAYMENT_RELEASE",
                                                             "ORDER_PAYMENT",
                                                             "ORDER_REFUND",
                                                             "COMMISSION_CREDIT",
                                                             "COMMISSION_REVERSAL",
                                                             "COMMISSION_RELEASE",
                                                             "WITHDRAWAL_HOLD",
                                                             "WITHDRAWAL_RELEASE",
                                                             "WITHDRAWAL_DEBIT",
                                                             "FUND_TRANSFER_HOLD",
                                                             "FUND_TRANSFER_RELEASE",
                                                             "FUND_TRANSFER_OUT",
                                                             "FUND_TRANSFER_IN"};

Result listWithdrawalsHandler(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  // A braced initializer evaluates its elements left to right, so when several query values are
  // bad, the 400 names the first one in this order. The page request is parsed before any of them.
  WithdrawalFilter filter{
      textFilter(ctx, "withdrawalNo"),
      choiceFilter(ctx, "status",
                   {"PENDING_APPROVAL", "PAYOUT_PENDING", "REJECTED", "PAID", "FAILED"}),
      choiceFilter(ctx, "ownerType", {"OWNER", "SERVICE_PROVIDER"}),
      choiceFilter(ctx, "approvalMode", {"AUTO", "MANUAL"}),
      timeFilter(ctx, "from"),
      timeFilter(ctx, "to")};
  return paged(listWithdrawals(ctx.db, filter, page), page);
}

// Builds one handler per action. The lambda keeps the pointer to a string literal, which lives for
// the whole program, and hands the raw body to decideWithdrawal to read.
auto withdrawalDecision(const char* action) {
  return [action](Context& ctx) {
    return Result::of(
        decideWithdrawal(ctx.commandScope(), ctx.param("documentId"), action, ctx.body));
  };
}

Result listTransfersHandler(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  TransferFilter filter{textFilter(ctx, "transferNo"),
                        choiceFilter(ctx, "status", {"PENDING_SECOND", "COMPLETED", "REJECTED"}),
                        choiceFilter(ctx, "destinationType", {"SERVICE_PROVIDER", "PLATFORM"}),
                        timeFilter(ctx, "from"), timeFilter(ctx, "to")};
  return paged(listTransfers(ctx.db, filter, page), page);
}

// The password comes first: a wrong one is refused (and counted) before anything else is looked
// at, and the refusal is a Result so that the count commits.
Result createTransferHandler(Context& ctx) {
  // The transfer input is read before the password check, so if readTransferInput throws on a bad
  // body, no password attempt is made.
  const auto input = readTransferInput(ctx.body);
  const auto scope = ctx.commandScope();
  if (auto refusal = checkPaymentPassword(
          ctx.db, scope.actorId, ctx.body["paymentPassword"].get<std::string>(), scope.nowMs)) {
    Result result;
    result.failure = std::move(refusal);
    return result;
  }
  return Result::of(createTransfer(scope, input));
}

auto transferDecision(const char* action) {
  return [action](Context& ctx) {
    // Any other action, which here is only REJECT, skips the password check.
    const bool approve = std::string(action) == "SECOND_APPROVE";
    // paymentPassword is in the field list only for SECOND_APPROVE, so a rejection's body gets the
    // shorter list.
    BodyFields f(
        ctx.body,
        approve ? std::initializer_list<const char*>{"expectedVersion", "reason", "paymentPassword"}
                : std::initializer_list<const char*>{"expectedVersion", "reason"});
    // expectedVersion must lie in 1..INT32_MAX and is passed to decideTransfer with the reason,
    // which has the bounds 5 and 2000.
    const auto expected = f.requiredInteger("expectedVersion", 1, INT32_MAX);
    const auto reason = requireReason(f, "reason", 5, 2000);
    const auto scope = ctx.commandScope();
    // The version and reason are read before this point, so if BodyFields refuses the body it
    // fails before checkPaymentPassword runs.
    if (approve) {
      if (auto refusal = checkPaymentPassword(
              ctx.db, scope.actorId, f.requiredString("paymentPassword", 64), scope.nowMs)) {
        Result result;
        result.failure = std::move(refusal);
        return result;
      }
    }
    return Result::of(decideTransfer(scope, ctx.param("documentId"), action, reason, expected));
  };
}

// Reads the signed-in user's status at the clock's current time without a command scope, since
// nothing is written.
Result passwordStatusHandler(Context& ctx) {
  return Result::of(paymentPasswordStatus(ctx.db, ctx.user().userId, ctx.app.clock().nowMs()));
}

Result setPasswordHandler(Context& ctx) {
  return Result::of(setPaymentPassword(ctx.commandScope(), ctx.body));
}

Result listPaymentOrdersHandler(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  PaymentOrderFilter filter{
      textFilter(ctx, "paymentNo"),
      choiceFilter(ctx, "status",
                   {"PENDING", "SUCCEEDED", "PARTIALLY_REFUNDED", "REFUNDED", "FAILED", "CLOSED"}),
      choiceFilter(ctx, "scene", {"ORDER_PAYMENT", "RECHARGE"}),
      choiceFilter(ctx, "channel", {"BALANCE", "ALIPAY"}),
      timeFilter(ctx, "from"),
      timeFilter(ctx, "to")};
  return paged(listPaymentOrders(ctx.db, filter, page), page);
}

Result listLedgerHandler(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  LedgerFilter filter{textFilter(ctx, "accountId"),
                      textFilter(ctx, "businessNo"),
                      choiceFilter(ctx, "entryType", kLedgerTypes),
                      choiceFilter(ctx, "businessType",
                                   {"PAYMENT_ORDER", "ORDER", "SERVICE_PROVIDER_SETTLEMENT",
                                    "WITHDRAWAL", "FUND_TRANSFER"}),
                      timeFilter(ctx, "from"),
                      timeFilter(ctx, "to")};
  return paged(listLedger(ctx.db, filter, page), page);
}

Result listPlansHandler(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(listPlans(ctx.db, textFilter(ctx, "keyword"),
                         choiceFilter(ctx, "status", {"ENABLED", "DISABLED"}), page),
               page);
}

Result createPlanHandler(Context& ctx) {
  return Result::of(createPlan(ctx.commandScope(), ctx.body));
}

Result updatePlanHandler(Context& ctx) {
  return Result::of(updatePlan(ctx.commandScope(), ctx.param("documentId"), ctx.body));
}

Result listBindingsHandler(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(listBindings(ctx.db, textFilter(ctx, "keyword"), textFilter(ctx, "planId"), page),
               page);
}

Result changeBindingHandler(Context& ctx) {
  // onlyParam supplies the provider's document id from the route.
  return Result::of(changeBinding(ctx.commandScope(), ctx.onlyParam(), ctx.body));
}

// --- test control ------------------------------------------------------------------------

Result requestWithdrawalControl(Context& ctx) {
  // The route is registered with public access, so this loopback check runs before the body is
  // read.
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"businessNo", "amountMinor"});
  // parseAmountMinor accepts "0", so the extra check makes zero a 400 as well as text it cannot
  // parse; "1500" becomes 1500 minor units.
  const auto amount = parseAmountMinor(f.requiredString("amountMinor", 32));
  if (!amount || *amount <= 0) throw badRequest("VALIDATION_ERROR", "amountMinor 必须是正整数分");
  return Result::of(requestWithdrawal(ctx.db, trim(f.requiredString("businessNo", 32)), *amount,
                                      ctx.app.clock().nowMs()));
}

Result payoutControl(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"outcome", "failureCode", "failureMessage"});
  // outcome is passed on as text of up to 16 characters; the two failure fields are optional, with
  // limits 64 and 200.
  return Result::of(settlePayout(ctx.db, ctx.param("withdrawalNo"), f.requiredString("outcome", 16),
                                 f.optionalString("failureCode", 64),
                                 f.optionalString("failureMessage", 200), ctx.app.clock().nowMs()));
}

Result delayControl(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"operationId", "milliseconds"});
  const auto operationId = f.requiredString("operationId", 200);
  // The delay is bounded to 1..120000 ms, at most two minutes. delayOnce gets the operation id and
  // the duration, and the reply echoes both.
  const auto ms = f.requiredInteger("milliseconds", 1, 120'000);
  ctx.app.dispatcher().delayOnce(operationId, ms);
  return Result::of(Json{{"operationId", operationId}, {"milliseconds", ms}});
}

}  // namespace

void registerHandlers(App& app) {
  auto& d = app.dispatcher();
  // A shorthand for an access rule that needs every listed permission code.
  const auto all = [](std::vector<std::string> codes) { return Access::allOf(std::move(codes)); };
  d.add("paymentWithdrawalsList", {all({"withdrawal.read"}), listWithdrawalsHandler});
  // First approval and rejection need withdrawal.approve, while the second approval needs the
  // separate financial.dual-approve code.
  d.add("paymentWithdrawalsApprove", {all({"withdrawal.approve"}), withdrawalDecision("APPROVE")});
  d.add("paymentWithdrawalsSecondApprove",
        {all({"financial.dual-approve"}), withdrawalDecision("SECOND_APPROVE")});
  d.add("paymentWithdrawalsReject", {all({"withdrawal.approve"}), withdrawalDecision("REJECT")});

  d.add("paymentFundTransfersList", {all({"payment.read"}), listTransfersHandler});
  // A retry after a timeout carries a retyped password: the body is matched without it, so the
  // retry replays the first reply instead of booking the transfer twice. The stored digest then
  // never covers a six-digit secret either.
  Handler create{all({"payment.transfer"}), createTransferHandler};
  create.replayIgnoredFields = {"paymentPassword"};
  d.add("paymentFundTransferCreate", std::move(create));
  Handler review{all({"financial.dual-approve"}), transferDecision("SECOND_APPROVE")};
  review.replayIgnoredFields = {"paymentPassword"};
  d.add("paymentFundTransferSecondApprove", std::move(review));
  d.add("paymentFundTransferReject", {all({"financial.dual-approve"}), transferDecision("REJECT")});
  // Either code can read the status, so users who transfer can read it as well as credential
  // managers.
  d.add("paymentPasswordStatus",
        {Access::anyOf({"payment.transfer", "payment.credential.manage"}), passwordStatusHandler});
  Handler setPassword{all({"payment.credential.manage"}), setPasswordHandler};
  // All three secret fields are left out of replay matching, so a retry with retyped passwords
  // matches the first request.
  setPassword.replayIgnoredFields = {"currentAdminPassword", "paymentPassword",
                                     "paymentPasswordConfirmation"};
  d.add("paymentPasswordUpdate", std::move(setPassword));

  d.add("paymentOrdersList", {all({"payment.read"}), listPaymentOrdersHandler});
  d.add("paymentLedgerList", {all({"payment.read"}), listLedgerHandler});

  // Plans and bindings can be listed with either the read or the manage code; every change needs
  // commission-rate.manage.
  const auto planReaders = Access::anyOf({"commission-rate.read", "commission-rate.manage"});
  d.add("serviceProviderCommissionPlansList", {planReaders, listPlansHandler});
  d.add("paymentCommissionRatePlanCreate", {all({"commission-rate.manage"}), createPlanHandler});
  d.add("paymentCommissionRatePlanUpdate", {all({"commission-rate.manage"}), updatePlanHandler});
  d.add("serviceProviderCommissionBindingsList", {planReaders, listBindingsHandler});
  d.add("serviceProviderCommissionBindingUpdate",
        {all({"commission-rate.manage"}), changeBindingHandler});
}

// The operation ids added here are the names that registerTestControlHandlers binds handlers to,
// so the two lists must stay in step.
void addTestControlRoutes(OperationTable& table) {
  table.add(Operation{"dev_post_withdrawals", "dev_post_withdrawals", "POST", "/dev/v1/withdrawals",
                      false, "devapi"});
  table.add(Operation{"dev_post_withdrawal_payout", "dev_post_withdrawal_payout", "POST",
                      "/dev/v1/withdrawals/{withdrawalNo}/payout", false, "devapi"});
  table.add(
      Operation{"dev_post_delays", "dev_post_delays", "POST", "/dev/v1/delays", false, "devapi"});
}

void registerTestControlHandlers(App& app) {
  auto& d = app.dispatcher();
  // Public access needs no signed-in user; instead, each handler limits callers through its own
  // requireLoopback call.
  d.add("dev_post_withdrawals", {Access::publicAccess(), requestWithdrawalControl});
  d.add("dev_post_withdrawal_payout", {Access::publicAccess(), payoutControl});
  d.add("dev_post_delays", {Access::publicAccess(), delayControl});
}

}  // namespace krov::devapi::payments
