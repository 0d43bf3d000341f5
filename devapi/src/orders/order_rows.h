#pragma once
// Rows the order store's files share: the order summary every list and the detail start from,
// provider references, file lists. For the store's own files, not for handlers.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/exchange.h"
#include "orders/order_rules.h"
#include "store/sqlite.h"

namespace krov::devapi::orders {

// The joins and columns of an order summary (read by readSummary).
extern const char* const kFrom;
extern const char* const kSummaryColumns;

Json timeJson(const std::optional<std::int64_t>& ms);
Json textJson(const std::optional<std::string>& text);

// Provider references, read once per request.
class ProviderRefs {
 public:
  explicit ProviderRefs(Database& db) : db_(db) {}
  Json ref(const std::optional<std::int64_t>& id);
  // Reads the providers of a whole page in one query.
  void prefetch(const std::vector<std::int64_t>& ids);

 private:
  Database& db_;
  std::map<std::int64_t, Json> cache_;
};

struct SummaryRow {
  std::int64_t id = 0;
  Json json;
  std::string status;
  std::optional<std::int64_t> deadlineMs, serviceDeadlineMs, lastProgressMs;
  std::int64_t version = 0, createdMs = 0, updatedMs = 0, amountMinor = 0, paidMinor = 0,
               refundedMinor = 0, costRateBps = 0;
  std::optional<std::int64_t> assignedId, designatedId;
};

SummaryRow readSummary(const Statement& st, ProviderRefs& providers);
// A page of summaries with their flags: the providers and the rules' inputs of all rows are
// read in one query each, not per row.
Json pageItems(Database& db, Statement& st);
// The same for the orders `ids` in that order: a list finds a page's ids from an index first,
// then reads only those rows.
Json pageItems(Database& db, const std::vector<std::int64_t>& ids);
// "?,?,?" for an IN list of `n` bound values.
std::string placeholders(std::size_t n);
// Throws 404 for an unknown order.
SummaryRow summaryById(Database& db, std::int64_t id, ProviderRefs& providers);

// What the order's rules need besides the row; the list flags and every order command's
// refusal come from availableActions on it.
ActionState actionStateOf(Database& db, const SummaryRow& row);
std::vector<ActionState> actionStatesOf(Database& db, const std::vector<SummaryRow>& rows);
Json actionsFor(Database& db, const SummaryRow& row);

// The business files linked to one record ("PROGRESS_IMAGE", "COMPLETION", …), in their order.
Json filesOf(Database& db, const std::string& ownerKind, std::int64_t ownerId);

// Query parameters of the lists: a trimmed text (absent when blank, 400 when longer than
// `maxLength`), an ISO time (400 when malformed), a range whose start is not after its end.
std::optional<std::string> textParam(const Request& request, const char* name,
                                     std::size_t maxLength = 100);
std::optional<std::int64_t> timeParam(const Request& request, const char* name);
void checkRange(const std::optional<std::int64_t>& from, const std::optional<std::int64_t>& to);

// Appends a step to the order's status timeline; a status kept as it was adds nothing.
void recordStatusChange(Database& db, std::int64_t orderId, const std::string& from,
                        const std::string& to, std::int64_t nowMs, const std::string& reason,
                        const std::optional<std::string>& actorName);

}  // namespace krov::devapi::orders
