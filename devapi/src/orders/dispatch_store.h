#pragma once
// Who serves an order: candidates, first dispatch, reassignment and collaborators through
// invitations the provider answers, shares, progress corrections and reports with their
// evidence, and the provider's side for test control.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "orders/dispatch_rules.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::orders {

// Every provider who may be chosen for the order now, with its workload.
Json serviceProviderCandidates(Database& db, const std::string& orderId);

struct AssignInput {
  std::string orderId, serviceProviderId, reason;
  std::optional<std::string> linkedChangeRequestId;
  std::int64_t expectedVersion = 0;
};
struct ReassignInput {
  std::string orderId, serviceProviderId, reason;
  std::vector<Share> shares;
  std::optional<std::string> ownerRequestId;
  std::optional<std::int64_t> newDeadlineMs;
  std::int64_t expectedVersion = 0;
};
struct SharesInput {
  std::string orderId, reason;
  std::vector<Share> shares;
  std::int64_t expectedVersion = 0;
};
struct ProgressInput {
  std::string orderId, description, reason;
  std::int64_t percent = 0;
  std::vector<std::string> fileIds;  // reports only
  std::int64_t expectedVersion = 0;
};

// Each answers the order's documentId, status and version after the write and its open
// invitation (null when none).
Json assignOrder(const CommandScope& scope, const AssignInput& input);
Json reassignOrder(const CommandScope& scope, const ReassignInput& input);
Json addServiceProvider(const CommandScope& scope, const ReassignInput& input);
Json updateCollaborationShares(const CommandScope& scope, const SharesInput& input);
Json removeServiceProvider(const CommandScope& scope, const SharesInput& input,
                           const std::string& serviceProviderId);
Json correctProgress(const CommandScope& scope, const ProgressInput& input);
Json reportProgressOnBehalf(const CommandScope& scope, const ProgressInput& input);
// `expectedVersion` is the invitation's own version.
Json cancelInvitation(const CommandScope& scope, const std::string& orderId,
                      const std::string& invitationId, const std::string& reason,
                      std::int64_t expectedVersion);

// A progress file of an order, kept unbound until a report names it.
struct ProgressUpload {
  std::string orderId, filename, mimeType;
  std::string_view content;
};
Json storeProgressMedia(const CommandScope& scope, const ProgressUpload& upload);

// The provider's side (test control): answering the open invitation, reporting progress.
Json answerInvitation(const CommandScope& scope, const std::string& orderId, bool accept);
Json providerReportsProgress(const CommandScope& scope, const std::string& orderId,
                             std::int64_t percent, const std::string& description);

// Invitations past their expiry end as EXPIRED (an unanswered first dispatch waits for
// dispatch again).
void expireDueInvitations(Database& db, std::int64_t nowMs);

// Load measurements: when KROV_DEVAPI_BENCH_PROVIDERS names a count, available providers are
// added until that many exist.
void seedBenchProvidersFromEnvironment(Database& db, std::int64_t nowMs);

// An approved collaboration request changes the team as a dispatch does: it goes into the
// dispatch history and counts as the approving admin's dispatch (team change) or shares duty.
void recordApprovedCollaboration(const CommandScope& scope, std::int64_t orderId,
                                 const std::string& requestType,
                                 std::optional<std::int64_t> providerId, const std::string& reason);

// Whether the file belongs to a collaboration request (whose reviewers may open it).
bool isCollaborationAttachment(Database& db, const std::string& fileId);

}  // namespace krov::devapi::orders
