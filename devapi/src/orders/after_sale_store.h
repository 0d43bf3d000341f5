#pragma once
// After-sales cases of orders: the list, one case with its records and refund plans, the
// operator commands (accept, record, refund preview, decision, second approval), the owner's
// and provider's side for test control, and the demo cases.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/envelope.h"
#include "http/exchange.h"
#include "orders/after_sale_rules.h"
#include "orders/order_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::orders {

struct CaseFilter {
  std::optional<std::string> keyword, status, issueType;
};
CaseFilter parseCaseFilter(const Request& request);

PageOf listCases(Database& db, const CaseFilter& filter, const PageRequest& page);
// Throws 404 for an unknown case.
Json caseDetail(Database& db, const std::string& caseId);
// Cases not yet in a final status (the home to-do).
std::int64_t countActiveCases(Database& db);

extern const VersionedTable kAfterSaleCases;

struct AcceptInput {
  std::string assignedAdminId;
  std::string note;
  std::string noteVisibility;
  std::int64_t expectedVersion = 0;
};
Json acceptCase(const CommandScope& scope, const std::string& caseId, const AcceptInput& input);

struct RecordInput {
  std::string recordType, visibility, content, nextStatus;
  std::vector<std::string> attachmentFileIds;
  std::int64_t expectedVersion = 0;
};
Json addCaseRecord(const CommandScope& scope, const std::string& caseId, const RecordInput& input);

struct RefundParams {
  std::string resolutionType;  // PARTIAL_REFUND | FULL_REFUND
  std::optional<std::int64_t> approvedRefundAmountMinor;
  std::optional<std::string> postRefundAction;
  std::vector<ProviderRate> rates;
  std::int64_t expectedVersion = 0;
};
// What the refund would move, with its plan hash; changes nothing.
Json previewRefund(Database& db, const std::string& caseId, const RefundParams& params);

struct DecisionInput {
  std::string resolutionType, liability, resolutionNote;
  std::int64_t expectedVersion = 0;
  std::optional<RefundParams> refund;  // refund decisions
  std::string previewPlanHash;
};
Json decideCase(const CommandScope& scope, const std::string& caseId, const DecisionInput& input);

struct ApprovalInput {
  bool approve = false;
  std::string planHash, reason;
  std::int64_t expectedVersion = 0;
};
Json approveRefund(const CommandScope& scope, const std::string& caseId,
                   const ApprovalInput& input);

// Test control: the owner opens a case on an order; either party adds evidence.
Json ownerOpenCase(const CommandScope& scope, const std::string& orderId,
                   const std::string& issueType, const std::string& description);
Json partyAddEvidence(const CommandScope& scope, const std::string& caseId, bool owner,
                      const std::string& content);

// Cases in every status on the demo orders (run once, after the demo orders).
void seedDemoCases(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::orders
