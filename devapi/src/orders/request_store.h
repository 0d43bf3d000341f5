#pragma once
// Requests that change who serves an order: the owner's reassignment requests, the
// designated-provider change requests operators propose to the owner, and the providers'
// collaboration requests; the commands operators run on them, the other parties' side for test
// control, expiry and the demo requests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/envelope.h"
#include "http/exchange.h"
#include "orders/dispatch_rules.h"
#include "orders/order_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::orders {

struct RequestFilter {
  std::optional<std::string> orderId, status, requestType;
  std::optional<std::int64_t> fromMs, toMs;
};
// Query readers: unknown codes and malformed or reversed times are refused with 400.
RequestFilter parseOwnerRequestFilter(const Request& request);
RequestFilter parseChangeRequestFilter(const Request& request);
RequestFilter parseCollaborationFilter(const Request& request);

PageOf listOwnerRequests(Database& db, const RequestFilter& filter, const PageRequest& page);
PageOf listChangeRequests(Database& db, const RequestFilter& filter, const PageRequest& page);
PageOf listCollaborationRequests(Database& db, const RequestFilter& filter,
                                 const PageRequest& page);
// Throw 404 for an unknown request.
Json changeRequestById(Database& db, const std::string& documentId);
Json collaborationRequestById(Database& db, const std::string& documentId);

// Operator commands, each against the version the operator read.
Json decideOwnerRequest(const CommandScope& scope, const std::string& requestId,
                        std::int64_t expectedVersion, bool approve, const std::string& reason);
struct NewChangeRequest {
  std::string orderId, proposedServiceProviderId, reason;
  std::optional<std::int64_t> proposedDeadlineMs;
  std::int64_t expectedOrderVersion = 0;
};
Json createChangeRequest(const CommandScope& scope, const NewChangeRequest& input);
Json forceChangeRequest(const CommandScope& scope, const std::string& requestId,
                        std::int64_t expectedVersion, bool approve, const std::string& reason);
Json decideCollaborationRequest(const CommandScope& scope, const std::string& requestId,
                                std::int64_t expectedVersion, bool approve,
                                const std::optional<std::string>& reason);

// The owner's and the providers' side (test control).
Json ownerCreatesReassignmentRequest(const CommandScope& scope, const std::string& orderId,
                                     const std::optional<std::string>& preferredProviderId,
                                     const std::string& reason);
Json ownerWithdrawsReassignmentRequest(const CommandScope& scope, const std::string& requestId,
                                       const std::string& reason);
Json ownerAnswersChangeRequest(const CommandScope& scope, const std::string& requestId,
                               bool approve, const std::string& note);
struct NewCollaborationRequest {
  std::string orderId, requestType, reason;
  std::optional<std::string> targetServiceProviderId;
  std::vector<Share> shares;  // empty: a split the request type implies
};
Json providerCreatesCollaborationRequest(const CommandScope& scope,
                                         const NewCollaborationRequest& input);
Json inviteeAnswersCollaborationRequest(const CommandScope& scope, const std::string& requestId,
                                        bool agree);
Json requesterCancelsCollaborationRequest(const CommandScope& scope, const std::string& requestId);

// Change requests past their expiry end EXPIRED; pending collaboration requests TIMED_OUT.
void expireDueRequests(Database& db, std::int64_t nowMs);

// Requests of each kind in the statuses operators act on (run once, after the demo orders).
void seedDemoRequests(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::orders
