#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/envelope.h"
#include "http/exchange.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::orders {

struct ListFilter {
  std::optional<std::string> keyword, orderNo, ownerNo, serviceProviderNo, gameId, serviceTypeId,
      orderType, status;
  std::optional<std::int64_t> fromMs, toMs;
};
struct PendingFilter {
  bool designatedOnly = false;
  std::optional<std::string> gameId, serviceTypeId;
  std::optional<std::int64_t> fromMs, toMs;
};
struct MonitorFilter {
  std::optional<std::string> anomaly, serviceProviderNo, gameId;
};

// Query readers: unknown codes and malformed times are refused with 400.
ListFilter parseListFilter(const Request& request);
PendingFilter parsePendingFilter(const Request& request);
MonitorFilter parseMonitorFilter(const Request& request);

struct PageOf {
  Json items = Json::array();
  std::int64_t total = 0;
};

PageOf listOrders(Database& db, const ListFilter& filter, const PageRequest& page);
PageOf pendingDispatch(Database& db, const PendingFilter& filter, const PageRequest& page);
PageOf anomalyQueue(Database& db, const MonitorFilter& filter, const PageRequest& page,
                    std::int64_t nowMs);

// Counts of the home to-do cards.
std::int64_t countPendingDispatch(Database& db);
std::int64_t countProgressRisks(Database& db, std::int64_t nowMs);

struct Viewer {
  bool canReadSensitive = false;
};
// Throws 404 for an unknown order.
Json orderDetail(Database& db, const std::string& documentId, const Viewer& viewer);

// Orders as versioned records: how commands on one refuse.
extern const VersionedTable kOrderRecords;

struct RevealRequest {
  std::string orderId, valueId, reason;
  std::int64_t expectedVersion = 0;
};
// The plain value of a sensitive field, against the order version the operator read; every
// reveal is written to the audit log.
std::string revealServiceValue(const CommandScope& scope, const RevealRequest& request);

// One row per order of the filter, newest first, for the export; a filter that matches more
// than `limit` orders is refused (422 ORDER_EXPORT_TOO_LARGE) rather than cut short.
struct ExportRow {
  std::string orderNo, title, gameName, serviceName, orderType, status, ownerNo, ownerName,
      designatedProvider, assignedProvider;
  std::int64_t amountMinor = 0;
  std::int64_t progressPercent = 0;
  std::optional<std::int64_t> deadlineMs;
  std::int64_t createdMs = 0, updatedMs = 0;
};
std::vector<ExportRow> exportRows(Database& db, const ListFilter& filter, std::int64_t limit);

// Provider choices (dispatch, fund transfers): id, name, number, workload and rating.
PageOf serviceProviderOptions(Database& db, const PageRequest& page);

// A stored business file.
struct StoredFile {
  std::string documentId, fileNo, mimeType;
  std::string content;
};
std::optional<StoredFile> findFile(Database& db, const std::string& documentId, bool withContent);

}  // namespace krov::devapi::orders
