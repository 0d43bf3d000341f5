#pragma once
// Who may serve an order and how its labor fee is shared: pure rules shared by the dispatch
// commands, the candidate list and their tests.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/api_failure.h"
#include "orders/order_rules.h"

namespace krov::devapi::orders {

// Invitations wait this long for the provider's answer.
inline constexpr std::int64_t kInvitationTtlMs = 24LL * 3600 * 1000;
// A provider serving this many orders takes no more.
inline constexpr std::int64_t kMaxActiveOrders = 4;
// Designated-provider change requests wait this long for the owner.
inline constexpr std::int64_t kChangeRequestTtlMs = 24LL * 3600 * 1000;
// Collaboration requests wait this long for the invitee and the review.
inline constexpr std::int64_t kCollaborationTtlMs = 48LL * 3600 * 1000;

// 422 ORDER_ACTION_NOT_ALLOWED unless `action` is among what the order allows now (the same
// availableActions the lists and the detail show).
std::optional<ApiFailure> actionRefusal(const ActionState& state, const std::string& action);

struct Share {
  std::string serviceProviderId;
  std::int64_t rateBps = 0;
  bool afterSaleCountEnabled = true;
};

// A complete share list: exactly the providers in `expected` (the participants after the
// change), each once, at least `minimum` entries, rates 0-10000 summing to 10000.
std::optional<ApiFailure> shareListRefusal(const std::vector<Share>& shares,
                                           const std::set<std::string>& expected,
                                           std::size_t minimum);

// What decides whether a provider may be chosen for an order.
struct CandidateState {
  bool accountActive = false;
  bool available = false;           // work status AVAILABLE
  bool servesThisOrder = false;     // an ACTIVE participant, or the assigned provider
  bool declinedThisOrder = false;   // answered an invitation of this order with a refusal
  bool invitedToThisOrder = false;  // target of its open invitation
  std::int64_t activeOrderCount = 0;
};
bool isCandidate(const CandidateState& state);
bool availableForBooking(bool accountActive, bool available);

// A designated-provider change approval is usable while APPROVED and either forced or not yet
// expired.
bool changeApprovalUsable(const std::string& status, bool forced, std::int64_t expiresAtMs,
                          std::int64_t nowMs);

// Progress on behalf: at least the current percent, 2-9 files with an image and a video.
struct EvidenceFile {
  std::string mediaType;  // IMAGE | VIDEO
};
std::optional<ApiFailure> progressReportRefusal(std::int64_t currentPercent, std::int64_t percent,
                                                const std::vector<EvidenceFile>& files);

}  // namespace krov::devapi::orders
