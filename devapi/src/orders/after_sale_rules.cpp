/*
 * Holds the after-sales rules that need no database: which status strings exist, which of them are
 * open or final, which status lets each command go ahead, whether a set of provider refund rates
 * is complete, and how a refund plan and its hash are worked out. The predicates all go through
 * the position of a status in kAfterSaleStatuses. Each refusal check returns nullopt to let a
 * command go ahead, or the ApiFailure the caller should raise. computeRefundPlan is pure, so a
 * preview and a later decision over the same inputs give the same hash.
 */
#include "orders/after_sale_rules.h"

#include <algorithm>
#include <set>

#include "core/ids.h"

namespace krov::devapi::orders {

// The order is load-bearing: the predicates below test positions, with 0 to 7 open and 8 to 10
// (RESOLVED, REJECTED, CLOSED) final. Inserting or moving an entry shifts every range.
const std::vector<std::string> kAfterSaleStatuses = {"SUBMITTED",
                                                     "ACCEPTED",
                                                     "AWAITING_OWNER_EVIDENCE",
                                                     "AWAITING_SERVICE_PROVIDER_EVIDENCE",
                                                     "INVESTIGATING",
                                                     "DECIDED",
                                                     "AWAITING_SECOND_APPROVAL",
                                                     "AWAITING_EXTERNAL_REFUND",
                                                     "RESOLVED",
                                                     "REJECTED",
                                                     "CLOSED"};

namespace {

// A status that is not in the list yields kAfterSaleStatuses.size() (11), so an unknown string
// falls outside every range tested below. For example, "FOO" gives 11, which is neither below 8
// nor within 1 to 5.
std::size_t indexOf(const std::string& status) {
  return static_cast<std::size_t>(
      std::find(kAfterSaleStatuses.begin(), kAfterSaleStatuses.end(), status) -
      kAfterSaleStatuses.begin());
}

ApiFailure stateConflict(const std::string& text) {
  return conflict("AFTER_SALE_STATE_CONFLICT", text);
}

}  // namespace

bool isAfterSaleStatus(const std::string& status) {
  return indexOf(status) < kAfterSaleStatuses.size();
}
bool isFinalAfterSaleStatus(const std::string& status) {
  const auto i = indexOf(status);
  // The upper bound keeps an unknown status, which has index 11, from counting as final.
  return i >= 8 && i < kAfterSaleStatuses.size();
}
// An unknown status has index 11, so it is not a record target.
bool isRecordTargetStatus(const std::string& status) { return indexOf(status) < 8; }

std::optional<ApiFailure> acceptRefusal(const std::string& status) {
  // Only a case that is still SUBMITTED can be accepted. Any other status, including an unknown
  // one, gets the conflict.
  if (status == "SUBMITTED") return std::nullopt;
  return stateConflict("售后工单已被受理，请刷新后重试");
}

std::optional<ApiFailure> recordRefusal(const std::string& status) {
  // Every status that is not final passes, and that includes an unknown string.
  if (!isFinalAfterSaleStatus(status)) return std::nullopt;
  return stateConflict("售后工单已结束，不能再追加记录");
}

std::optional<ApiFailure> decisionRefusal(const std::string& status) {
  const auto i = indexOf(status);
  // Indices 1 to 5 run from ACCEPTED through DECIDED. SUBMITTED gets its own message, and final,
  // approval-stage and unknown statuses all share the general one.
  if (i >= 1 && i <= 5) return std::nullopt;
  if (status == "SUBMITTED") return stateConflict("售后工单尚未受理，不能提交结论");
  return stateConflict("售后工单当前状态不能提交结论");
}

std::optional<ApiFailure> approvalRefusal(const std::string& status, bool planAwaiting) {
  // Both conditions are needed: the case must be in the approval stage and a pending plan must
  // exist.
  if (status == "AWAITING_SECOND_APPROVAL" && planAwaiting) return std::nullopt;
  return stateConflict("售后工单没有待复核的退款方案");
}

// The checks run in order. First each rate must lie in the 0 to 10000 basis-point range (0 to
// 100%), and then no provider may appear twice; the first offending rate is reported. Only then
// are the lists compared: missing holds providers who served the order but have no rate, and
// unknown holds rated providers who neither served nor are the designated one. For example, with
// servedBy {A, B}, designated C and rates for A, C and D, missing is [B] and unknown is [D].
// Because both loops walk std::set values, each array comes out sorted.
std::optional<ApiFailure> ratesRefusal(const std::vector<ProviderRate>& rates,
                                       const std::vector<std::string>& servedBy,
                                       const std::optional<std::string>& designated) {
  std::set<std::string> listed;
  for (const auto& rate : rates) {
    if (rate.rateBps < 0 || rate.rateBps > 10000) {
      return unprocessable("AFTER_SALE_REFUND_RATES_INVALID", "冲正比例须在 0 到 100% 之间",
                           Json{{"serviceProviderNo", rate.serviceProviderNo}});
    }
    // insert reports false on a second insert of the same key, which is how a duplicate provider
    // is detected.
    if (!listed.insert(rate.serviceProviderNo).second) {
      return unprocessable("AFTER_SALE_REFUND_RATES_INVALID", "打手冲正比例不能重复添加同一位打手",
                           Json{{"serviceProviderNo", rate.serviceProviderNo}});
    }
  }
  const std::set<std::string> served(servedBy.begin(), servedBy.end());
  Json missing = Json::array();
  for (const auto& no : served) {
    if (!listed.count(no)) missing.push_back(no);
  }
  Json unknown = Json::array();
  for (const auto& no : listed) {
    if (!served.count(no) && no != designated) unknown.push_back(no);
  }
  if (missing.empty() && unknown.empty()) return std::nullopt;
  return unprocessable("AFTER_SALE_REFUND_RATES_INCOMPLETE",
                       "部分退款必须填写全部当前及历史参与打手的冲正比例，且不能包含其他打手",
                       Json{{"missing", missing}, {"unknown", unknown}});
}

// A full refund returns everything still refundable and reverses the whole pool. A partial refund
// reverses, for each rate, every share whose provider matches it, rounded down. For example,
// shares of A 6000 and B 4000 with rates of 5000 and 2500 bps reverse 3000 + 1000 = 4000, taking a
// pool of 10000 down to 6000; a share of 333 at 5000 bps reverses 166. If more is reversed than
// the pool holds, the pool after is clamped to 0.
RefundPlan computeRefundPlan(const RefundPlanInput& in) {
  RefundPlan plan;
  plan.poolBeforeMinor = in.poolBeforeMinor;
  const bool full = in.resolutionType == "FULL_REFUND";
  plan.refundAmountMinor = full ? in.refundableMinor : in.approvedRefundAmountMinor.value_or(0);
  std::int64_t reversed = 0;
  if (full) {
    reversed = in.poolBeforeMinor;
  } else {
    for (const auto& rate : in.rates) {
      for (const auto& share : in.shares) {
        if (share.serviceProviderNo == rate.serviceProviderNo) {
          reversed += share.shareMinor * rate.rateBps / 10000;
        }
      }
    }
  }
  plan.poolAfterMinor = std::max<std::int64_t>(0, in.poolBeforeMinor - reversed);

  // The hash is taken over a sorted copy, so the order in which rates arrive does not change it.
  auto rates = in.rates;
  std::sort(rates.begin(), rates.end(), [](const ProviderRate& a, const ProviderRate& b) {
    return a.serviceProviderNo < b.serviceProviderNo;
  });
  // Fields are joined with "|" and rates are written as "no:bps,". Case id, version, type, amount,
  // post action, rates and both pool figures all feed the hash, so a change to any of them makes a
  // previewed hash stale.
  std::string canonical = in.caseId + "|" + std::to_string(in.caseVersion) + "|" +
                          in.resolutionType + "|" + std::to_string(plan.refundAmountMinor) + "|" +
                          in.postRefundAction.value_or("") + "|";
  for (const auto& rate : rates) {
    canonical += rate.serviceProviderNo + ":" + std::to_string(rate.rateBps) + ",";
  }
  canonical +=
      "|" + std::to_string(plan.poolBeforeMinor) + "|" + std::to_string(plan.poolAfterMinor);
  plan.planHash = sha256Hex(canonical);
  return plan;
}

}  // namespace krov::devapi::orders
