/*
 * Pure decision functions over plain state: they read no database and return either nothing or the
 * ApiFailure to raise. The store commands and the candidate list therefore apply the same checks.
 */
#include "orders/dispatch_rules.h"

#include <algorithm>

namespace krov::devapi::orders {

std::optional<ApiFailure> actionRefusal(const ActionState& state, const std::string& action) {
  const auto allowed = availableActions(state);
  // The refusal is a 422 that lists the allowed actions, so the client sees what the order accepts
  // now. An empty allowed list refuses every action.
  if (std::find(allowed.begin(), allowed.end(), action) != allowed.end()) return std::nullopt;
  return unprocessable("ORDER_ACTION_NOT_ALLOWED", "当前订单状态不支持该操作",
                       Json{{"action", action}, {"availableActions", allowed}});
}

std::optional<ApiFailure> shareListRefusal(const std::vector<Share>& shares,
                                           const std::set<std::string>& expected,
                                           std::size_t minimum) {
  // Checks run in a fixed order: count first, then duplicate and range for each entry, then the
  // participant set, then the sum. The sum refusal carries the actual total, e.g. sumBps 9000 for
  // rates 6000 and 3000.
  if (shares.size() < minimum) {
    return unprocessable("COLLABORATION_SHARES_INCOMPLETE",
                         "合作分成至少需要 " + std::to_string(minimum) + " 个参与打手");
  }
  std::set<std::string> seen;
  std::int64_t sum = 0;
  for (const auto& share : shares) {
    if (!seen.insert(share.serviceProviderId).second) {
      return unprocessable("COLLABORATION_SHARES_DUPLICATE", "同一打手只能出现一次",
                           Json{{"serviceProviderId", share.serviceProviderId}});
    }
    if (share.rateBps < 0 || share.rateBps > kRateBase) {
      return unprocessable("COLLABORATION_SHARE_RATE_INVALID",
                           "每个打手的分成比例必须在 0%～100% 之间");
    }
    sum += share.rateBps;
  }
  if (seen != expected) {
    return unprocessable("COLLABORATION_SHARES_PARTICIPANTS_MISMATCH",
                         "合作分成须完整列出变更后的全部参与打手");
  }
  if (sum != kRateBase) {
    return unprocessable("COLLABORATION_SHARES_SUM_INVALID", "合作分成合计必须为 100%",
                         Json{{"sumBps", sum}});
  }
  return std::nullopt;
}

bool availableForBooking(bool accountActive, bool available) { return accountActive && available; }

bool isCandidate(const CandidateState& s) {
  return availableForBooking(s.accountActive, s.available) && !s.servesThisOrder &&
         !s.declinedThisOrder && !s.invitedToThisOrder && s.activeOrderCount < kMaxActiveOrders;
}

// Expiry is strict: when expiresAtMs equals nowMs, the approval is usable only if forced.
bool changeApprovalUsable(const std::string& status, bool forced, std::int64_t expiresAtMs,
                          std::int64_t nowMs) {
  return status == "APPROVED" && (forced || expiresAtMs > nowMs);
}

std::optional<ApiFailure> progressReportRefusal(std::int64_t currentPercent, std::int64_t percent,
                                                const std::vector<EvidenceFile>& files) {
  // An equal percent is allowed, so a report may repeat the current value with new evidence.
  if (percent < currentPercent) {
    return unprocessable("PROGRESS_BELOW_CURRENT",
                         "代报进度不能低于当前 " + std::to_string(currentPercent) + "%",
                         Json{{"currentPercent", currentPercent}});
  }
  const auto count = [&](const char* type) {
    return std::count_if(files.begin(), files.end(),
                         [&](const EvidenceFile& f) { return f.mediaType == type; });
  };
  // Example: two images fail for lacking a video, one image and one video pass, and ten files fail
  // whatever their types.
  if (files.size() < 2 || files.size() > 9 || count("IMAGE") == 0 || count("VIDEO") == 0) {
    return unprocessable("PROGRESS_EVIDENCE_INVALID",
                         "请先上传 2～9 个同时包含图片和视频的代报进度凭证");
  }
  return std::nullopt;
}

}  // namespace krov::devapi::orders
