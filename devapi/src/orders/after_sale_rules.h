#pragma once
// After-sales cases: their statuses, when a command refuses, the refund plan's arithmetic and
// hash, and which refunds wait for a second approval.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api_failure.h"

namespace krov::devapi::orders {

// Refunds above this many fen wait for a second approval by another admin (financial.dual-
// approve). One place until refund thresholds become configuration.
inline constexpr std::int64_t kSecondApprovalThresholdMinor = 10000;

// Every case status in filter order; the first eight are open, the last three final.
extern const std::vector<std::string> kAfterSaleStatuses;
bool isAfterSaleStatus(const std::string& status);
bool isFinalAfterSaleStatus(const std::string& status);
// The statuses an investigation record may move a case to (the open ones).
bool isRecordTargetStatus(const std::string& status);

std::optional<ApiFailure> acceptRefusal(const std::string& status);
std::optional<ApiFailure> recordRefusal(const std::string& status);
// Decisions are taken on an accepted case under investigation, not before or after.
std::optional<ApiFailure> decisionRefusal(const std::string& status);
std::optional<ApiFailure> approvalRefusal(const std::string& status, bool planAwaiting);

struct ProviderRate {
  std::string serviceProviderNo;
  std::int64_t rateBps = 0;
};
struct ProviderShare {
  std::string serviceProviderNo;
  std::int64_t shareMinor = 0;  // the provider's estimated settlement of the order
};

// 422 unless the rates name every provider who served the order exactly once, and nobody
// else but the owner's designated provider (whom the console lists with the others).
std::optional<ApiFailure> ratesRefusal(const std::vector<ProviderRate>& rates,
                                       const std::vector<std::string>& servedBy,
                                       const std::optional<std::string>& designated);

struct RefundPlanInput {
  std::string caseId;
  std::int64_t caseVersion = 0;
  std::string resolutionType;  // PARTIAL_REFUND | FULL_REFUND
  std::int64_t refundableMinor = 0;
  std::optional<std::int64_t> approvedRefundAmountMinor;
  std::optional<std::string> postRefundAction;
  std::vector<ProviderRate> rates;
  std::vector<ProviderShare> shares;
  std::int64_t poolBeforeMinor = 0;
};
struct RefundPlan {
  std::int64_t refundAmountMinor = 0;
  std::int64_t poolBeforeMinor = 0;
  std::int64_t poolAfterMinor = 0;
  std::string planHash;
};
// A full refund gives back what is left of the payment and reverses the whole pool; a partial
// one gives back the approved amount and reverses each provider's share by its rate (rounded
// down to the fen). The hash covers the case, its version and every parameter.
RefundPlan computeRefundPlan(const RefundPlanInput& input);

}  // namespace krov::devapi::orders
