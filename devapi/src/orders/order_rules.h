#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace krov::devapi::orders {

inline constexpr std::int64_t kRateBase = 10000;

// Every order status, in the order the status filter offers them.
inline constexpr std::array kOrderStatuses = {"PENDING_QUOTE",
                                              "PENDING_OWNER_CONFIRMATION",
                                              "PENDING_PAYMENT",
                                              "PENDING_ASSIGNMENT",
                                              "PENDING_SERVICE_PROVIDER_ACCEPTANCE",
                                              "WAITING_START",
                                              "IN_PROGRESS",
                                              "PLATFORM_REVIEW",
                                              "PENDING_OWNER_ACCEPTANCE",
                                              "ACCEPTANCE_ARBITRATION",
                                              "COMPLETED",
                                              "AFTER_SALE_PROCESSING",
                                              "REFUND_PENDING",
                                              "PARTIALLY_REFUNDED",
                                              "REFUNDED",
                                              "CLOSED"};

inline bool isOrderStatus(const std::string& status) {
  for (const auto* known : kOrderStatuses) {
    if (status == known) return true;
  }
  return false;
}

// One provider's share of an order as the settlement sees it.
struct AllocationInput {
  std::string allocationId;
  Json serviceProvider;  // provider ref or null
  std::string planName;
  std::int64_t collaborationRateBps = 0;  // Rs
  std::int64_t onboardingRateBps = 0;     // Rp
  std::string participationType;
  std::string status;
  bool afterSaleCountEnabled = true;
};

struct SettlementInput {
  std::int64_t orderAmountMinor = 0;
  std::int64_t paidMinor = 0;
  std::int64_t refundedMinor = 0;
  std::int64_t costDeductionRateBps = 0;  // Rc
  std::vector<AllocationInput> allocations;
};

// The preview record, every amount in integer fen and every layer rounded down.
Json settlementPreview(const SettlementInput& input);

// What the server allows on an order now.
struct ActionState {
  std::string status;
  bool hasAssignedProvider = false;
  int activeParticipants = 0;
  bool pendingInvitation = false;
  bool completionPendingReview = false;
};
std::vector<std::string> availableActions(const ActionState& state);

// Progress risk of an order at `nowMs`, with the reason shown to operators.
struct AnomalyState {
  std::string status;
  std::optional<std::int64_t> deadlineMs;      // service deadline, else order deadline
  std::optional<std::int64_t> lastActivityMs;  // latest progress, else assignment or creation
};
struct Anomaly {
  std::string type;  // NO_PROGRESS | DEADLINE_WARNING | OVERDUE
  std::string reason;
};
inline constexpr std::int64_t kDeadlineWarningMs = 24LL * 3600 * 1000;
inline constexpr std::int64_t kNoProgressMs = 12LL * 3600 * 1000;
std::optional<Anomaly> detectAnomaly(const AnomalyState& state, std::int64_t nowMs);
// Statuses in which progress risks are watched.
bool isMonitoredStatus(const std::string& status);

// A sensitive value as operators see it before reveal.
std::string maskValue(const std::string& value);

}  // namespace krov::devapi::orders
