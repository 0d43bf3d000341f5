// The after-sales operations: the case list and detail, acceptance, investigation records, the
// refund preview, the decision and the second approval of high refunds.
#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "app.h"
#include "http/body_fields.h"
#include "orders/after_sale_store.h"
#include "orders/handlers.h"

namespace krov::devapi {
namespace {

// expectedVersion is accepted only in 1..2,147,483,647.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();
// Ceiling of 10,000,000,000 fen. The largest 12-digit string, 999,999,999,999, still fits int64,
// so std::stoll cannot overflow and the range check rejects it.
constexpr std::int64_t kMaxAmountMinor = 10'000'000'000LL;

// The match is exact and case-sensitive, with no trimming. Any other value is a VALIDATION_ERROR
// that names the field.
std::string oneOf(const BodyFields& f, const char* name,
                  std::initializer_list<const char*> allowed) {
  const auto value = f.requiredString(name, 64);
  for (const auto* a : allowed) {
    if (value == a) return value;
  }
  throw badRequest("VALIDATION_ERROR", std::string(name) + " 的取值不正确", Json{{"field", name}});
}

std::int64_t version(const BodyFields& f) {
  return f.requiredInteger("expectedVersion", 1, kMaxVersion);
}

// Fen as a decimal string of digits (the contract's form) or a JSON integer.
std::int64_t amountMinor(const BodyFields& f, const char* name) {
  const auto& value = f.raw(name);
  // The lambda is declared to return int64 so it can sit in the conditional expressions below,
  // though it always throws.
  const auto refuse = [&]() -> std::int64_t {
    throw badRequest("VALIDATION_ERROR", "退款金额须为正整数分", Json{{"field", name}});
  };
  // A float such as 100.0 is not an integer and, not being a string either, is refused.
  if (value.is_number_integer()) {
    const auto minor = value.get<std::int64_t>();
    return minor > 0 && minor <= kMaxAmountMinor ? minor : refuse();
  }
  if (!value.is_string()) return refuse();
  const auto text = value.get<std::string>();
  // Digits only, at most 12: "00100" gives 100, while "-5", "+5" and " 5" are refused. "0" passes
  // here but fails the positive check.
  if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return refuse();
  }
  const auto minor = std::stoll(text);
  return minor > 0 && minor <= kMaxAmountMinor ? minor : refuse();
}

std::vector<orders::ProviderRate> rates(const BodyFields& f) {
  const auto& value = f.raw("serviceProviderRefundRates");
  // This refuse returns the failure and the callers throw it, unlike the one in amountMinor.
  const auto refuse = [] {
    return badRequest("VALIDATION_ERROR", "冲正比例格式应为：D 开头打手编号与 0-10000 的基点",
                      Json{{"field", "serviceProviderRefundRates"}});
  };
  // Between 1 and 100 entries, each an object with a string serviceProviderNo and an integer
  // rateBps.
  if (!value.is_array() || value.empty() || value.size() > 100) throw refuse();
  std::vector<orders::ProviderRate> out;
  for (const auto& item : value) {
    if (!item.is_object() || !item.contains("serviceProviderNo") ||
        !item["serviceProviderNo"].is_string() || !item.contains("rateBps") ||
        !item["rateBps"].is_number_integer()) {
      throw refuse();
    }
    const auto no = item["serviceProviderNo"].get<std::string>();
    // 'D' followed by 5 to 31 digits: "D12345" passes and "D1234" is too short.
    const bool wellFormed = no.size() >= 6 && no.size() <= 32 && no[0] == 'D' &&
                            std::all_of(no.begin() + 1, no.end(), [](char c) {
                              return std::isdigit(static_cast<unsigned char>(c)) != 0;
                            });
    const auto bps = item["rateBps"].get<std::int64_t>();
    // Basis points from 0 to 10000, that is 0% to 100% per provider.
    if (!wellFormed || bps < 0 || bps > 10000) throw refuse();
    out.push_back({no, bps});
  }
  return out;
}

orders::RefundParams refundParams(const BodyFields& f, const std::string& type) {
  orders::RefundParams p;
  p.resolutionType = type;
  p.expectedVersion = version(f);
  // FULL_REFUND carries only the type and the version; amount, follow-up action and rates are read
  // only for a partial refund.
  if (type == "PARTIAL_REFUND") {
    p.approvedRefundAmountMinor = amountMinor(f, "approvedRefundAmountMinor");
    p.postRefundAction =
        oneOf(f, "postRefundAction", {"SETTLE_REMAINING", "CONTINUE_SERVICE", "CLOSE_ORDER"});
    p.rates = rates(f);
  }
  return p;
}

Result listCases(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto found = orders::listCases(ctx.db, orders::parseCaseFilter(ctx.request), page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result readCase(Context& ctx) {
  return Result::of(orders::caseDetail(ctx.db, ctx.param("caseId")));
}

Result acceptCase(Context& ctx) {
  BodyFields f(ctx.body, {"assignedAdminId", "note", "noteVisibility", "expectedVersion"});
  orders::AcceptInput in;
  in.assignedAdminId = f.requiredString("assignedAdminId", 64);
  // An absent note becomes an empty string after trimming.
  in.note = trim(f.optionalString("note", 3000).value_or(""));
  // Visibility defaults to ALL_PARTIES only when the field is absent. A present but wrong value is
  // refused.
  in.noteVisibility = f.has("noteVisibility")
                          ? oneOf(f, "noteVisibility", {"ALL_PARTIES", "ADMIN_ONLY"})
                          : "ALL_PARTIES";
  in.expectedVersion = version(f);
  return Result::of(orders::acceptCase(ctx.commandScope(), ctx.param("caseId"), in));
}

Result addRecord(Context& ctx) {
  BodyFields f(ctx.body, {"recordType", "visibility", "content", "attachmentFileIds", "nextStatus",
                          "expectedVersion"});
  orders::RecordInput in;
  in.recordType = oneOf(f, "recordType",
                        {"ADMIN_NOTE", "REQUEST_OWNER_EVIDENCE",
                         "REQUEST_SERVICE_PROVIDER_EVIDENCE", "STATUS_CHANGE"});
  in.visibility = oneOf(f, "visibility",
                        {"ADMIN_ONLY", "ALL_PARTIES", "OWNER_ADMIN", "SERVICE_PROVIDER_ADMIN"});
  in.content = requireReason(f, "content", 1, 3000);
  // Any string up to 64 characters is read here, then checked against the allowed target statuses.
  in.nextStatus = f.requiredString("nextStatus", 64);
  if (!orders::isRecordTargetStatus(in.nextStatus)) {
    throw badRequest("VALIDATION_ERROR", "推进的工单状态不正确", Json{{"field", "nextStatus"}});
  }
  // Optional. When present it must be an array of strings, and an empty array is accepted.
  if (f.has("attachmentFileIds")) {
    const auto& ids = f.raw("attachmentFileIds");
    if (!ids.is_array() ||
        !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_string(); })) {
      throw badRequest("VALIDATION_ERROR", "attachmentFileIds 须为字符串数组",
                       Json{{"field", "attachmentFileIds"}});
    }
    for (const auto& id : ids) in.attachmentFileIds.push_back(id.get<std::string>());
  }
  in.expectedVersion = version(f);
  return Result::of(orders::addCaseRecord(ctx.commandScope(), ctx.param("caseId"), in));
}

Result previewRefund(Context& ctx) {
  BodyFields f(ctx.body, {"resolutionType", "approvedRefundAmountMinor", "postRefundAction",
                          "serviceProviderRefundRates", "expectedVersion"});
  // A preview is only for the two refund types.
  const auto type = oneOf(f, "resolutionType", {"PARTIAL_REFUND", "FULL_REFUND"});
  return Result::of(orders::previewRefund(ctx.db, ctx.param("caseId"), refundParams(f, type)));
}

Result decide(Context& ctx) {
  BodyFields f(ctx.body, {"resolutionType", "liability", "resolutionNote", "expectedVersion",
                          "approvedRefundAmountMinor", "postRefundAction",
                          "serviceProviderRefundRates", "previewPlanHash"});
  orders::DecisionInput in;
  in.resolutionType = oneOf(f, "resolutionType",
                            {"CONTINUE_SERVICE", "REJECT_APPEAL", "PARTIAL_REFUND", "FULL_REFUND"});
  const bool refund = in.resolutionType == "PARTIAL_REFUND" || in.resolutionType == "FULL_REFUND";
  // Concluding without money needs case handling; a refund needs the refund decision right.
  if (!ctx.user().has(refund ? "after-sale.refund-decision" : "after-sale.manage")) {
    throw forbidden();
  }
  in.liability =
      oneOf(f, "liability", {"OWNER", "SERVICE_PROVIDER", "PLATFORM", "SHARED", "UNDETERMINED"});
  in.resolutionNote = requireReason(f, "resolutionNote", 1, 3000);
  in.expectedVersion = version(f);
  if (refund) {
    in.refund = refundParams(f, in.resolutionType);
    // The preview plan hash is required only for refunds, up to 128 characters.
    in.previewPlanHash = f.requiredString("previewPlanHash", 128);
  }
  return Result::of(orders::decideCase(ctx.commandScope(), ctx.param("caseId"), in));
}

Result approve(Context& ctx) {
  BodyFields f(ctx.body, {"decision", "planHash", "reason", "expectedVersion"});
  orders::ApprovalInput in;
  // REJECT sets approve to false, and any other value is refused by oneOf.
  in.approve = oneOf(f, "decision", {"APPROVE", "REJECT"}) == "APPROVE";
  in.planHash = trim(f.requiredString("planHash", 128));
  in.reason = requireReason(f, "reason", 1, 3000);
  in.expectedVersion = version(f);
  return Result::of(orders::approveRefund(ctx.commandScope(), ctx.param("caseId"), in));
}

}  // namespace

void registerAfterSaleHandlers(App& app) {
  auto& d = app.dispatcher();
  // Reading a case needs any one of these five rights.
  const auto readers =
      Access::anyOf({"after-sale.read", "after-sale.manage", "after-sale.refund-preview",
                     "after-sale.refund-decision", "financial.dual-approve"});
  d.add("afterSalesList", {readers, listCases});
  d.add("afterSalesDetail", {readers, readCase});
  // Acceptance and investigation records both need after-sale.manage.
  d.add("afterSalesAccept", {Access::allOf({"after-sale.manage"}), acceptCase});
  d.add("afterSalesRecord", {Access::allOf({"after-sale.manage"}), addRecord});
  d.add(
      "afterSalesRefundPreview",
      {Access::anyOf({"after-sale.refund-preview", "after-sale.refund-decision"}), previewRefund});
  d.add("afterSalesDecision",
        {Access::anyOf({"after-sale.manage", "after-sale.refund-decision"}), decide});
  // Only financial.dual-approve can give the second approval.
  d.add("afterSalesFinancialApproval", {Access::allOf({"financial.dual-approve"}), approve});
}

}  // namespace krov::devapi
