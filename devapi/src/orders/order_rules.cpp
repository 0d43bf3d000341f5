/*
 * Computes an order's business rules from plain input structs, without reading or writing storage.
 * settlementPreview turns the order amounts and each provider's rates into a JSON preview: a
 * three-layer floored split plus a ratio bar. availableActions maps an ActionState to the command
 * codes the server allows. detectAnomaly classifies deadline and progress risk against a clock the
 * caller passes in, and uses isMonitoredStatus to pick the statuses it watches. maskValue hides
 * the middle of a sensitive value, counting UTF-8 code points. Callers gather the input structs
 * first. Every function returns a fresh value and keeps no state between calls.
 */
#include "orders/order_rules.h"

#include <algorithm>
#include <array>

namespace krov::devapi::orders {
namespace {

// Every amount in the preview goes out as a decimal string of whole fen; for example 4080 becomes
// "4080".
std::string fen(std::int64_t amount) { return std::to_string(amount); }

// floor(a * rate / 10000) for non-negative a and rate; order amounts stay far below the
// 9.2e14 fen where the product would overflow.
std::int64_t layer(std::int64_t amount, std::int64_t rateBps) {
  // A zero or negative amount or rate yields 0, not a negative share. A refund larger than the
  // payment, or a missing rate, therefore never makes a layer subtract.
  if (amount <= 0 || rateBps <= 0) return 0;
  return amount * rateBps / kRateBase;
}

// Formats basis points as a percent with at most two decimals and no trailing zero: 2000 gives
// "20%", 2050 gives "20.5%" and 2005 gives "20.05%".
std::string percentText(std::int64_t bps) {
  const auto whole = bps / 100;
  const auto frac = bps % 100;
  if (frac == 0) return std::to_string(whole) + "%";
  // Pads a one-digit remainder so that 5 bps reads ".05", not ".5".
  std::string f = (frac < 10 ? "0" : "") + std::to_string(frac);
  if (f.back() == '0') f.pop_back();
  return std::to_string(whole) + "." + f + "%";
}

// A provider ref that is null, or that lacks a string displayName, gets a fixed placeholder label
// instead of failing.
std::string providerName(const Json& provider) {
  if (provider.is_object() && provider.contains("displayName") &&
      provider["displayName"].is_string()) {
    return provider["displayName"].get<std::string>();
  }
  return "已删除打手";
}

}  // namespace

Json settlementPreview(const SettlementInput& input) {
  std::string source;
  std::int64_t base = 0;
  // The base is what was actually kept (paid minus refunded, clamped at 0) when anything was paid.
  // Otherwise it is the listed order amount, and otherwise zero. The source string records which
  // case was used.
  if (input.paidMinor > 0) {
    source = "RETAINED_AMOUNT";
    base = std::max<std::int64_t>(0, input.paidMinor - input.refundedMinor);
  } else if (input.orderAmountMinor > 0) {
    source = "ORDER_AMOUNT";
    base = input.orderAmountMinor;
  } else {
    source = "ZERO_AMOUNT";
  }

  // Layer 1: the platform's cost share; layer 2: each provider's collaboration share of
  // the rest; layer 3: the provider's settlement ratio of that share. Every layer floors.
  const auto cost = layer(base, input.costDeductionRateBps);
  // Worked example: base 10000 with Rc 2000 gives cost 2000 and a labor pool of 8000. A provider
  // with Rs 6000 and Rp 8500 gets share 4800 and settlement 4080, and the 720 between those goes
  // into deductionTotal.
  const auto laborPool = base - cost;
  std::int64_t sharesTotal = 0;
  std::int64_t settledTotal = 0;
  std::int64_t deductionTotal = 0;
  Json allocations = Json::array();
  // Pairs each settled amount with a pointer into input.allocations for the ratio bar below. The
  // pointers refer to the caller's input, which this function does not change.
  std::vector<std::pair<const AllocationInput*, std::int64_t>> settled;
  for (const auto& a : input.allocations) {
    const auto share = layer(laborPool, a.collaborationRateBps);
    const auto amount = layer(share, a.onboardingRateBps);
    sharesTotal += share;
    settledTotal += amount;
    deductionTotal += share - amount;
    settled.emplace_back(&a, amount);
    allocations.push_back({{"allocationId", a.allocationId},
                           {"serviceProvider", a.serviceProvider},
                           {"onboardingPlan", {{"name", a.planName}}},
                           {"collaborationRateBps", a.collaborationRateBps},
                           {"onboardingRateBps", a.onboardingRateBps},
                           {"estimatedSettlementAmountMinor", fen(amount)},
                           {"participationType", a.participationType},
                           {"status", a.status},
                           {"afterSaleCountEnabled", a.afterSaleCountEnabled}});
  }
  // Holds what the floored shares leave of the labor pool, plus any part the Rs rates do not
  // allocate. For example, pool 801 split 5000/5000 gives shares of 400 and 400, and rounding 1.
  const auto rounding = laborPool - sharesTotal;
  // The platform keeps everything not settled to providers, so cost, onboarding deductions and
  // rounding all land here.
  const auto platform = base - settledTotal;

  // Ratios of the bar: provider segments floor, the platform takes the remainder so the
  // ratios always add up to the whole.
  Json segments = Json::array();
  std::int64_t ratioTotal = 0;
  Json providerSegments = Json::array();
  int index = 0;
  for (const auto& [a, amount] : settled) {
    // With base 0 every provider ratio is 0, and the platform segment gets the whole 10000.
    const auto ratio = base > 0 ? amount * kRateBase / base : 0;
    ratioTotal += ratio;
    providerSegments.push_back({{"key", "provider-" + std::to_string(++index)},
                                {"segmentType", "SERVICE_PROVIDER_SETTLEMENT"},
                                {"label", providerName(a->serviceProvider) + " 预计结算"},
                                {"amountMinor", fen(amount)},
                                {"ratioBps", ratio},
                                {"serviceProvider", a->serviceProvider}});
  }
  // The platform segment is pushed first, so it leads the bar. Its ratio is 10000 minus the
  // floored provider ratios: settlements of 4080 and 2560 out of 10000 give ratios 4080, 2560 and
  // 3360.
  segments.push_back({{"key", "platform"},
                      {"segmentType", "PLATFORM_RETAINED"},
                      {"label", "平台保留"},
                      {"amountMinor", fen(platform)},
                      {"ratioBps", kRateBase - ratioTotal},
                      {"serviceProvider", nullptr}});
  for (auto& s : providerSegments) segments.push_back(std::move(s));

  // The shown formula has the actual cost rate filled in through percentText, e.g. "Rc = 20%".
  const std::string formula =
      "S_i = ⌊⌊(B − ⌊B × Rc ÷ 10000⌋) × Rs_i ÷ 10000⌋ × Rp_i ÷ 10000⌋；平台保留 = B − ΣS_i（Rc = " +
      percentText(input.costDeductionRateBps) + "）";

  return {{"orderBaseAmountMinor", fen(base)},
          {"costDeductionRateBps", input.costDeductionRateBps},
          {"estimatedServiceProviderSettlementTotalMinor", fen(settledTotal)},
          {"allocations", std::move(allocations)},
          {"calculation",
           {{"orderBaseSource", source},
            {"orderCostAmountMinor", fen(cost)},
            {"onboardingDeductionAmountMinor", fen(deductionTotal)},
            {"collaborationRoundingAmountMinor", fen(rounding)},
            {"formula", formula},
            {"rateBaseBps", kRateBase},
            {"segments", std::move(segments)}}}};
}

std::vector<std::string> availableActions(const ActionState& s) {
  // VIEW always comes first. The remaining codes depend on the status, and any status not named
  // below gets only VIEW.
  std::vector<std::string> codes{"VIEW"};
  const auto& st = s.status;
  // While a provider has an invitation open, who serves the order and how the fee is shared
  // stay as they are until it is answered or cancelled.
  const bool arrangementOpen = s.hasAssignedProvider && !s.pendingInvitation;
  if (st == "PENDING_ASSIGNMENT") {
    codes.emplace_back("ASSIGN");
  } else if (st == "PENDING_SERVICE_PROVIDER_ACCEPTANCE") {
    if (s.pendingInvitation) codes.emplace_back("CANCEL_SERVICE_PROVIDER_INVITATION");
  } else if ((st == "WAITING_START" || st == "IN_PROGRESS") && s.hasAssignedProvider) {
    // Example: IN_PROGRESS with a provider, no open invitation and two active participants yields
    // VIEW, REASSIGN, ADD_SERVICE_PROVIDER, UPDATE_COLLABORATION_SHARES, REMOVE_SERVICE_PROVIDER,
    // REPORT_PROGRESS_ON_BEHALF and CORRECT_PROGRESS. With an invitation open it shrinks to VIEW,
    // CANCEL_SERVICE_PROVIDER_INVITATION, REPORT_PROGRESS_ON_BEHALF and CORRECT_PROGRESS.
    if (s.pendingInvitation) codes.emplace_back("CANCEL_SERVICE_PROVIDER_INVITATION");
    if (arrangementOpen) {
      codes.emplace_back("REASSIGN");
      codes.emplace_back("ADD_SERVICE_PROVIDER");
      // A single provider's share list is still edited: after-sales counting, and the
      // part a replaced provider keeps.
      codes.emplace_back("UPDATE_COLLABORATION_SHARES");
      // Removal is offered only while another active participant would remain, so a sole provider
      // never gets this code.
      if (s.activeParticipants > 1) codes.emplace_back("REMOVE_SERVICE_PROVIDER");
    }
    codes.emplace_back("REPORT_PROGRESS_ON_BEHALF");
    if (st == "IN_PROGRESS") codes.emplace_back("CORRECT_PROGRESS");
  } else if (st == "PLATFORM_REVIEW") {
    if (s.completionPendingReview) codes.emplace_back("REVIEW_COMPLETION");
    if (arrangementOpen) codes.emplace_back("UPDATE_COLLABORATION_SHARES");
  }
  return codes;
}

bool isMonitoredStatus(const std::string& status) {
  return status == "WAITING_START" || status == "IN_PROGRESS" || status == "PLATFORM_REVIEW";
}

namespace {
std::string hoursText(std::int64_t ms) {
  // Rounds down to whole hours, and below one hour to whole minutes with a floor of 1. So 90
  // minutes reads as one hour, and 30 seconds as one minute.
  const auto hours = ms / 3600000;
  if (hours >= 1) return std::to_string(hours) + " 小时";
  return std::to_string(std::max<std::int64_t>(1, ms / 60000)) + " 分钟";
}
}  // namespace

std::optional<Anomaly> detectAnomaly(const AnomalyState& s, std::int64_t nowMs) {
  // The checks run in a fixed priority, so an order reports at most one anomaly. Overdue beats a
  // near deadline, which beats stale progress.
  if (!isMonitoredStatus(s.status)) return std::nullopt;
  if (s.deadlineMs && *s.deadlineMs <= nowMs) {
    return Anomaly{"OVERDUE",
                   "已超过服务截止时间 " + hoursText(nowMs - *s.deadlineMs) + "，订单仍未完成"};
  }
  // PLATFORM_REVIEW orders can only be reported OVERDUE, because this check and the next one
  // exclude them. Example: a deadline 10 hours ahead is within the 24-hour window and gives
  // DEADLINE_WARNING.
  if (s.deadlineMs && *s.deadlineMs - nowMs <= kDeadlineWarningMs &&
      s.status != "PLATFORM_REVIEW") {
    return Anomaly{"DEADLINE_WARNING",
                   "距服务截止仅剩 " + hoursText(*s.deadlineMs - nowMs) + "，请关注履约进度"};
  }
  // Example: a last activity 30 hours old meets the 12-hour limit and gives NO_PROGRESS. A missing
  // lastActivityMs never triggers it.
  if (s.status != "PLATFORM_REVIEW" && s.lastActivityMs &&
      nowMs - *s.lastActivityMs >= kNoProgressMs) {
    return Anomaly{"NO_PROGRESS",
                   "已 " + hoursText(nowMs - *s.lastActivityMs) + "没有新的进度上报"};
  }
  return std::nullopt;
}

std::string maskValue(const std::string& value) {
  // Count code points so a Chinese value is never cut inside a character.
  std::vector<std::string> chars;
  // The lead byte gives the sequence length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
  // and anything else four.
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    chars.push_back(value.substr(i, len));
    i += len;
  }
  // A value of one or two characters shows only the mask, so none of it is revealed.
  if (chars.size() <= 2) return "••••";
  // Seven or more characters keep the first three and the last two; shorter values keep the first
  // and the last. So "13800138000" becomes "138••••00" and "abcde" becomes "a••••e".
  const std::size_t keep = chars.size() >= 7 ? 3 : 1;
  std::string out;
  for (std::size_t i = 0; i < keep; ++i) out += chars[i];
  out += "••••";
  for (std::size_t i = chars.size() - (keep == 3 ? 2 : 1); i < chars.size(); ++i) out += chars[i];
  return out;
}

}  // namespace krov::devapi::orders
