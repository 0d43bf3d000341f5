/*
 * Integration tests of the order store over an in-memory database that each fixture migrates and
 * seeds with demo orders. They cover list filters, paging and filter parsing, the dispatch and
 * anomaly queues, and the sections of an order's detail. They also cover sensitive-value reveal
 * with its version check and audit row, signed file links and ranges, export limits and the
 * workbook, and whether the seed's records agree with each other. Several tests rebuild a list
 * with reference SQL over the shared kFrom joins and require the same rows and totals. Requests go
 * through parseListFilter, so query strings meet the same validation as real requests.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "core/iso_time.h"
#include "http/api_failure.h"
#include "orders/file_access.h"
#include "orders/order_export.h"
#include "orders/order_rows.h"
#include "orders/order_seed.h"
#include "orders/order_store.h"
#include "orders/seed_media.h"
#include "store/schema.h"
#include "store/seed.h"

namespace krov::devapi::orders {
namespace {

constexpr std::int64_t kNow = 1'797'400'000'000;  // 2026-12-16T06:13:20Z

class OrderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    migrate(db);
    seedDemoOrders(db, kNow);
  }

  // Builds a GET request whose query multimap holds the given fields, as a parsed query string
  // would.
  static Request query(std::initializer_list<std::pair<const std::string, std::string>> fields) {
    Request request;
    request.method = "GET";
    request.query = std::multimap<std::string, std::string>(fields);
    return request;
  }

  // The default page size of 100 puts every seeded order on page 1.
  PageOf list(std::initializer_list<std::pair<const std::string, std::string>> fields,
              std::int64_t pageSize = 100) {
    return listOrders(db, parseListFilter(query(fields)), PageRequest{1, pageSize});
  }

  // Lists are newest first, so this is the newest order in that status. at(0) throws when there is
  // none.
  std::string firstOrderId(const std::string& status) {
    const auto page = list({{"status", status}});
    return page.items.at(0)["documentId"].get<std::string>();
  }

  Database db{":memory:"};
};

TEST_F(OrderStoreTest, SeedCoversEveryStatusAndIsNotRepeated) {
  // The seed holds 64 orders, four of them in each status listed below.
  EXPECT_EQ(list({}).total, 64);
  for (const auto* status : {"PENDING_QUOTE", "PENDING_ASSIGNMENT", "IN_PROGRESS", "CLOSED",
                             "PARTIALLY_REFUNDED", "ACCEPTANCE_ARBITRATION"}) {
    EXPECT_EQ(list({{"status", status}}).total, 4) << status;
  }
  // Seeding the same store a second time must add no orders.
  seedDemoOrders(db, kNow);
  EXPECT_EQ(list({}).total, 64);
}

TEST_F(OrderStoreTest, ListFiltersCombine) {
  // Padding and lower case are accepted, and the stored V10001 still matches.
  const auto byOwner = list({{"ownerNo", " v10001 "}});
  ASSERT_GT(byOwner.total, 0);
  for (const auto& item : byOwner.items) EXPECT_EQ(item["owner"]["ownerNo"], "V10001");

  // All four pending-quote orders are CUSTOM, so adding the type filter keeps them all.
  const auto custom = list({{"orderType", "CUSTOM"}, {"status", "PENDING_QUOTE"}});
  EXPECT_EQ(custom.total, 4);

  const auto byProvider = list({{"serviceProviderNo", "D20001"}});
  ASSERT_GT(byProvider.total, 0);

  // Wildcards typed by an operator match only themselves.
  EXPECT_EQ(list({{"keyword", "%"}}).total, 0);
  // Text that looks like SQL is matched only literally, and no seeded number or title contains it.
  EXPECT_EQ(list({{"keyword", "' OR 1=1 --"}}).total, 0);
  EXPECT_GT(list({{"keyword", "王者荣耀"}}).total, 0);

  const auto all = list({});
  const auto newest = msFromIso(all.items.at(0)["updatedAt"].get<std::string>());
  ASSERT_TRUE(newest.has_value());
  // from is compared with created_at inclusively, and no seeded order was created at or after
  // kNow. A to at kNow takes in all 64.
  EXPECT_EQ(list({{"from", isoFromMs(kNow)}}).total, 0);
  EXPECT_EQ(list({{"to", isoFromMs(kNow)}}).total, 64);
}

// The plain form of each list's filter: every filter behind a guard, over every join. The
// lists build their SQL from the filters that are set; rows and totals must not differ.
constexpr const char* kPlainListWhere = R"sql(
WHERE (?1 IS NULL OR o.order_no LIKE ?1 ESCAPE '\' OR o.title LIKE ?1 ESCAPE '\')
  AND (?2 IS NULL OR o.order_no LIKE ?2 ESCAPE '\')
  AND (?3 IS NULL OR ow.business_no = ?3 COLLATE NOCASE)
  AND (?4 IS NULL OR EXISTS (SELECT 1 FROM service_providers sp
        WHERE sp.business_no = ?4 COLLATE NOCASE AND (sp.id = o.service_provider_id
          OR sp.id = f.designated_provider_id
          OR sp.id IN (SELECT op.provider_id FROM order_participants op WHERE op.order_id = o.id))))
  AND (?5 IS NULL OR g.document_id = ?5)
  AND (?6 IS NULL OR st.document_id = ?6)
  AND (?7 IS NULL OR o.order_type = ?7)
  AND (?8 IS NULL OR o.status = ?8)
  AND (?9 IS NULL OR o.created_at >= ?9)
  AND (?10 IS NULL OR o.created_at <= ?10)
ORDER BY o.created_at DESC, o.id DESC
)sql";
// ?1 is 0 to turn off the designated-only condition. Pending orders come oldest first, the reverse
// of the main list's order.
constexpr const char* kPlainPendingWhere = R"sql(
WHERE o.status = 'PENDING_ASSIGNMENT'
  AND (?1 = 0 OR f.designated_provider_id IS NOT NULL)
  AND (?2 IS NULL OR g.document_id = ?2)
  AND (?3 IS NULL OR st.document_id = ?3)
  AND (?4 IS NULL OR o.created_at >= ?4)
  AND (?5 IS NULL OR o.created_at <= ?5)
ORDER BY o.created_at ASC, o.id ASC
)sql";

std::vector<std::string> orderNumbers(const Json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["orderNo"].get<std::string>());
  return out;
}

TEST_F(OrderStoreTest, EveryFilterCombinationMatchesThePlainQuery) {
  // One value per filter, all true of one served order.
  auto sample = db.prepare(std::string("SELECT o.order_no, o.order_type, o.status, o.created_at, "
                                       "ow.business_no AS owner_no, g.document_id AS game_id, "
                                       "st.document_id AS service_type_id, "
                                       "(SELECT business_no FROM service_providers WHERE id = "
                                       "o.service_provider_id) AS provider_no") +
                           kFrom +
                           " WHERE o.service_provider_id IS NOT NULL AND st.id IS NOT NULL "
                           "ORDER BY o.id LIMIT 1");
  ASSERT_TRUE(sample.next());
  const auto orderNo = sample.text("order_no");
  std::string ownerNo = sample.text("owner_no");
  // Lowering the first letter checks that owner numbers match without case. This assumes the
  // number is not empty.
  ownerNo[0] = static_cast<char>(std::tolower(ownerNo[0]));  // matched without case
  const auto createdMs = sample.integer("created_at");
  // The keyword is a slice from the middle of the number, and orderNo is its last three
  // characters. The date window runs from three days before creation to one day after.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"keyword", orderNo.substr(2, 6)},
      {"orderNo", orderNo.substr(orderNo.size() - 3)},
      {"ownerNo", ownerNo},
      {"serviceProviderNo", sample.text("provider_no")},
      {"gameId", sample.text("game_id")},
      {"serviceTypeId", sample.text("service_type_id")},
      {"orderType", sample.text("order_type")},
      {"status", sample.text("status")},
      {"from", isoFromMs(createdMs - 3LL * 24 * 3600 * 1000)},
      {"to", isoFromMs(createdMs + 24LL * 3600 * 1000)},
  };
  const std::size_t n = values.size();
  // The runs are the empty set, each single filter, each pair, and all ten together: 1 + 10 + 45 +
  // 1 = 57.
  std::vector<std::vector<std::size_t>> combinations = {{}};
  for (std::size_t a = 0; a < n; ++a) {
    combinations.push_back({a});
    for (std::size_t b = a + 1; b < n; ++b) combinations.push_back({a, b});
  }
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  combinations.push_back(all);

  for (const auto& combination : combinations) {
    Request request;
    std::string name;
    for (auto i : combination) {
      request.query.emplace(values[i].first, values[i].second);
      name += values[i].first + " ";
    }
    const auto filter = parseListFilter(request);
    auto plain = db.prepare(std::string("SELECT o.order_no") + kFrom + kPlainListWhere);
    // Escapes LIKE wildcards as the list keyword does. An absent text stays nullopt, so its guard
    // lets every row through.
    const auto pattern = [](const std::optional<std::string>& text) -> std::optional<std::string> {
      if (!text) return std::nullopt;
      std::string out = "%";
      for (char c : *text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
      }
      return out + "%";
    };
    // The values follow ?1 to ?10 of kPlainListWhere, with keyword and number as substring
    // patterns and the rest as given.
    plain.bindAll(pattern(filter.keyword), pattern(filter.orderNo), filter.ownerNo,
                  filter.serviceProviderNo, filter.gameId, filter.serviceTypeId, filter.orderType,
                  filter.status, filter.fromMs, filter.toMs);
    std::vector<std::string> expected;
    while (plain.next()) expected.push_back(plain.text("order_no"));

    const auto page = listOrders(db, filter, PageRequest{1, 100});
    EXPECT_EQ(page.total, static_cast<std::int64_t>(expected.size())) << name;
    // The total was compared before this trim, since the reference query has no limit.
    expected.resize(std::min<std::size_t>(expected.size(), 100));
    EXPECT_EQ(orderNumbers(page.items), expected) << name;
    // With all ten filters set, only the sample order may remain.
    if (combination.size() == n) {
      EXPECT_EQ(expected, std::vector<std::string>{orderNo});
    }
  }

  // The lowest-id pending order that has a service type supplies true values for the pending
  // filters.
  auto first = db.prepare(std::string("SELECT g.document_id AS game_id, "
                                      "st.document_id AS service_type_id, o.created_at") +
                          kFrom +
                          " WHERE o.status = 'PENDING_ASSIGNMENT' AND st.id IS NOT NULL "
                          "ORDER BY o.id LIMIT 1");
  ASSERT_TRUE(first.next());
  const auto gameId = first.text("game_id");
  const auto serviceTypeId = first.text("service_type_id");
  const auto pendingCreated = first.integer("created_at");
  // Bits 0 to 4 switch on designated-only, game, service type, a from one day before creation, and
  // a to exactly at creation. The 32 masks cover every subset, and the inclusive to keeps the
  // sample order in.
  for (int mask = 0; mask < 32; ++mask) {
    PendingFilter f;
    f.designatedOnly = (mask & 1) != 0;
    if (mask & 2) f.gameId = gameId;
    if (mask & 4) f.serviceTypeId = serviceTypeId;
    if (mask & 8) f.fromMs = pendingCreated - 24LL * 3600 * 1000;
    if (mask & 16) f.toMs = pendingCreated;
    auto plain = db.prepare(std::string("SELECT o.order_no") + kFrom + kPlainPendingWhere);
    // The bool fills ?1, which the reference compares with 0.
    plain.bindAll(f.designatedOnly, f.gameId, f.serviceTypeId, f.fromMs, f.toMs);
    std::vector<std::string> expected;
    while (plain.next()) expected.push_back(plain.text("order_no"));
    const auto page = pendingDispatch(db, f, PageRequest{1, 100});
    EXPECT_EQ(page.total, static_cast<std::int64_t>(expected.size())) << mask;
    // No trim is needed, since the seed's four pending orders fit well within one page.
    EXPECT_EQ(orderNumbers(page.items), expected) << mask;
  }
}

// A page reads its providers and its flags for all rows at once; each row must still carry what
// the order read alone carries.
TEST_F(OrderStoreTest, APageCarriesTheFlagsAndProvidersOfEachOrderReadAlone) {
  const auto page = list({});
  ASSERT_EQ(page.items.size(), 64u);
  std::set<std::string> flagSets;
  for (const auto& item : page.items) {
    // Reading each order alone, as the same non-revealing Viewer, gives the reference that its
    // list row must match.
    const auto alone = orderDetail(db, item["documentId"].get<std::string>(), Viewer{false});
    EXPECT_EQ(item["availableActions"], alone["availableActions"]) << item["orderNo"];
    EXPECT_EQ(item["assignedServiceProvider"], alone["assignedServiceProvider"]) << item["orderNo"];
    EXPECT_EQ(item["designatedServiceProvider"], alone["designatedServiceProvider"])
        << item["orderNo"];
    flagSets.insert(item["availableActions"].dump());
  }
  EXPECT_GT(flagSets.size(), 3u);  // the seed covers orders that offer different actions
}

TEST_F(OrderStoreTest, ListPagesAndRefusesBadFilters) {
  // 64 orders at 50 a page leave 14 on page 2, while the total still counts all of them.
  const auto page2 = listOrders(db, ListFilter{}, PageRequest{2, 50});
  EXPECT_EQ(page2.items.size(), 14u);
  EXPECT_EQ(page2.total, 64);
  // Parsing must refuse each of these: an unknown status, an unknown type, an unparseable from,
  // and a from later than its to.
  for (auto fields : {std::vector<std::pair<std::string, std::string>>{{"status", "BOGUS"}},
                      {{"orderType", "OTHER"}},
                      {{"from", "yesterday"}},
                      {{"from", "2026-12-02T00:00:00Z"}, {"to", "2026-12-01T00:00:00Z"}}}) {
    Request request;
    for (auto& [k, v] : fields) request.query.emplace(k, v);
    EXPECT_THROW(parseListFilter(request), ApiFailure) << fields[0].first;
  }
}

TEST_F(OrderStoreTest, QueuesAndCounts) {
  const auto pending = pendingDispatch(db, PendingFilter{}, PageRequest{1, 20});
  EXPECT_EQ(pending.total, 4);
  for (const auto& item : pending.items) {
    EXPECT_EQ(item["status"], "PENDING_ASSIGNMENT");
    // Every pending order offers only VIEW and ASSIGN, matching the rules test.
    EXPECT_EQ(item["availableActions"], Json({"VIEW", "ASSIGN"}));
  }
  PendingFilter designated;
  designated.designatedOnly = true;
  const auto only = pendingDispatch(db, designated, PageRequest{1, 20});
  // Designated-only keeps strictly fewer orders, and each one it keeps names its designated
  // provider.
  EXPECT_LT(only.total, pending.total);
  for (const auto& item : only.items) EXPECT_FALSE(item["designatedServiceProvider"].is_null());
  EXPECT_EQ(countPendingDispatch(db), 4);

  const auto risks = anomalyQueue(db, MonitorFilter{}, PageRequest{1, 50}, kNow);
  std::set<std::string> kinds;
  for (const auto& item : risks.items) {
    kinds.insert(item["anomalyType"].get<std::string>());
    EXPECT_FALSE(item["anomalyReason"].get<std::string>().empty());
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"OVERDUE", "DEADLINE_WARNING", "NO_PROGRESS"}));
  // OVERDUE ranks first, so the head of the queue is overdue.
  EXPECT_EQ(risks.items.at(0)["anomalyType"], "OVERDUE");
  // The risk counter must equal the unfiltered queue's total at the same clock.
  EXPECT_EQ(countProgressRisks(db, kNow), risks.total);

  MonitorFilter overdue;
  overdue.anomaly = "OVERDUE";
  const auto onlyOverdue = anomalyQueue(db, overdue, PageRequest{1, 50}, kNow);
  EXPECT_GT(onlyOverdue.total, 0);
  // Filtering by one kind gives some rows but fewer than the whole queue.
  EXPECT_LT(onlyOverdue.total, risks.total);
}

TEST_F(OrderStoreTest, DetailCarriesEverySection) {
  // The newest order in platform review, which per the checks below has a pending completion
  // submission.
  const auto id = firstOrderId("PLATFORM_REVIEW");
  const auto detail = orderDetail(db, id, Viewer{true});
  for (const auto* key :
       {"version", "createdAt", "progressSummary", "requirement", "serviceValues",
        "assignmentHistory", "platformReview", "ownerAcceptance", "afterSaleSummary",
        "latestCompletionSubmission", "businessNotes", "serviceProviderParticipants",
        "settlementPreview", "statusTimeline", "availableActions"}) {
    EXPECT_TRUE(detail.contains(key)) << key;
  }
  EXPECT_EQ(detail["latestCompletionSubmission"]["status"], "PENDING_REVIEW");
  EXPECT_EQ(detail["platformReview"]["status"], "PENDING_REVIEW");
  EXPECT_NE(std::find(detail["availableActions"].begin(), detail["availableActions"].end(),
                      "REVIEW_COMPLETION"),
            detail["availableActions"].end());
  // The timeline runs newest first. Its last entry is the creation step with no prior status, and
  // its first entry leads into the current status.
  EXPECT_EQ(detail["statusTimeline"].back()["fromStatus"], nullptr);
  EXPECT_EQ(detail["statusTimeline"].front()["toStatus"], "PLATFORM_REVIEW");

  bool sawSensitive = false;
  for (const auto& value : detail["serviceValues"]) {
    // A sensitive value is withheld for a viewer with the right: no plain value, a mask containing
    // the bullets, and canReveal true.
    if (value["sensitive"].get<bool>()) {
      sawSensitive = true;
      EXPECT_TRUE(value["value"].is_null());
      EXPECT_NE(value["maskedValue"].get<std::string>().find("••••"), std::string::npos);
      EXPECT_TRUE(value["canReveal"].get<bool>());
    }
    if (value["fieldType"] == "IMAGE") {
      // Each image value carries exactly one file.
      EXPECT_EQ(value["files"].size(), 1u);
    }
  }
  EXPECT_TRUE(sawSensitive);

  const auto latest = detail["progressSummary"]["latestRecord"];
  ASSERT_FALSE(latest.is_null());
  // The latest progress record's first image is also its first attachment.
  EXPECT_EQ(latest["images"].at(0)["documentId"], latest["attachments"].at(0)["documentId"]);

  // Without the right, no value is revealable, whether sensitive or not.
  const auto withoutRight = orderDetail(db, id, Viewer{false});
  for (const auto& value : withoutRight["serviceValues"]) {
    EXPECT_FALSE(value["canReveal"].get<bool>());
  }
  // An unknown document id raises ApiFailure rather than returning an empty detail.
  EXPECT_THROW(orderDetail(db, "missing", Viewer{true}), ApiFailure);
}

TEST_F(OrderStoreTest, RevealChecksVersionAndAudits) {
  const auto id = firstOrderId("IN_PROGRESS");
  const auto detail = orderDetail(db, id, Viewer{true});
  std::string sensitiveId;
  std::string plainId;
  for (const auto& value : detail["serviceValues"]) {
    if (value["sensitive"].get<bool>() && sensitiveId.empty()) sensitiveId = value["documentId"];
    if (!value["sensitive"].get<bool>() && plainId.empty()) plainId = value["documentId"];
  }
  AfterCommit events;
  const CommandScope scope{db, events, 1, "超级管理员", "req-1", kNow};
  // An expected version one above the current version must be refused as stale.
  RevealRequest request{id, sensitiveId, "核对账号", detail["version"].get<std::int64_t>() + 1};
  try {
    revealServiceValue(scope, request);
    FAIL() << "stale version accepted";
  } catch (const ApiFailure& failure) {
    EXPECT_EQ(failure.status(), 409);
    EXPECT_EQ(failure.code(), "ORDER_VERSION_CONFLICT");
  }
  // A refused reveal must write no audit row.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM audit_logs").value_or(-1), 0);

  request.expectedVersion = detail["version"].get<std::int64_t>();
  const auto value = revealServiceValue(scope, request);
  // rfind at position 0 tests for a prefix: the seeded sensitive value starts with krov_player_.
  EXPECT_EQ(value.rfind("krov_player_", 0), 0u);
  auto audit = db.prepare("SELECT action, target_id, reason, request_id, module FROM audit_logs");
  ASSERT_TRUE(audit.next());
  EXPECT_EQ(audit.text("action"), "ORDER_SENSITIVE_VALUE_REVEALED");
  EXPECT_EQ(audit.text("module"), "ORDER");
  // The audit target joins the order id and the value id with a slash. The reason written must not
  // contain the revealed value.
  EXPECT_EQ(audit.text("target_id"), id + "/" + sensitiveId);
  EXPECT_EQ(audit.text("request_id"), "req-1");
  EXPECT_EQ(audit.text("reason").find(value), std::string::npos);

  request.valueId = plainId;
  // A value that is not sensitive cannot be revealed.
  EXPECT_THROW(revealServiceValue(scope, request), ApiFailure);
}

TEST_F(OrderStoreTest, SignedFileAddresses) {
  const auto detail = orderDetail(db, firstOrderId("IN_PROGRESS"), Viewer{true});
  std::string imageId;
  for (const auto& value : detail["serviceValues"]) {
    if (value["fieldType"] == "IMAGE") imageId = value["files"][0]["documentId"];
  }
  ASSERT_FALSE(imageId.empty());
  // The URL is built on the given base and carries the file id in its path, with the signed part
  // in the query.
  const auto grant = issueFileUrl(db, "http://127.0.0.1:10337", imageId, kNow);
  EXPECT_EQ(grant.expiresInSeconds, 300);  // the seeded signedFileUrlTtlSeconds
  ASSERT_EQ(grant.url.rfind("http://127.0.0.1:10337/kr-esports-files/" + imageId + "?", 0), 0u);

  // Keeps only the path and query of the URL, as a server receives them, and parses them into the
  // request's path and query map.
  auto requestFor = [](const std::string& url) {
    Request request;
    request.method = "GET";
    request.target = url.substr(url.find("/kr-esports-files/"));
    EXPECT_TRUE(parseTarget(request.target, request.path, request.query));
    return request;
  };
  auto request = requestFor(grant.url);
  const auto served = serveFile(db, request, kNow + 1000);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.contentType, "image/png");
  // The body starts with the eight-byte PNG signature.
  EXPECT_EQ(served.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // A range of bytes 0 to 7 is inclusive, so it returns 8 bytes with status 206.
  request.headers.emplace_back("range", "bytes=0-7");
  const auto ranged = serveFile(db, request, kNow + 1000);
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body.size(), 8u);

  // 301 seconds after issue is past the 300-second lifetime, while the first read, one second in,
  // was within it.
  EXPECT_EQ(serveFile(db, requestFor(grant.url), kNow + 301'000).status, 403);
  auto tampered = grant.url;
  // Flipping the URL's last character between '0' and '1' alters the signed query, which must then
  // be refused.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  EXPECT_EQ(serveFile(db, requestFor(tampered), kNow).status, 403);
  auto otherFile = requestFor(grant.url);
  // The same signed query on another file's path is refused, because the grant is bound to one
  // file.
  otherFile.path = "/kr-esports-files/another";
  EXPECT_EQ(serveFile(db, otherFile, kNow).status, 403);
  // An unknown file id cannot be issued a link.
  EXPECT_THROW(issueFileUrl(db, "http://x", "missing", kNow), ApiFailure);
}

TEST_F(OrderStoreTest, ExportWritesAWorkbook) {
  const auto completed = parseListFilter(query({{"status", "COMPLETED"}}));
  const auto rows = exportRows(db, completed, 1000);
  // The seed has four completed orders.
  EXPECT_EQ(rows.size(), 4u);
  // A limit equal to the number of rows is accepted.
  EXPECT_EQ(exportRows(db, completed, 4).size(), 4u);
  // More orders than an export may hold are refused, never cut short.
  try {
    exportRows(db, completed, 3);
    FAIL() << "a cut-off export was accepted";
  } catch (const ApiFailure& failure) {
    EXPECT_EQ(failure.status(), 422);
    EXPECT_EQ(failure.code(), "ORDER_EXPORT_TOO_LARGE");
  }
  const auto bytes = ordersWorkbook(rows, std::filesystem::temp_directory_path().string());
  ASSERT_GT(bytes.size(), 1000u);
  // An xlsx workbook is a zip archive, whose bytes start with "PK" and name the first sheet's
  // entry.
  EXPECT_EQ(bytes.substr(0, 2), "PK");
  EXPECT_NE(bytes.find("xl/worksheets/sheet1.xml"), std::string::npos);
}

TEST_F(OrderStoreTest, OpenInvitationCarriesItsVersionAndTarget) {
  const auto detail =
      orderDetail(db, firstOrderId("PENDING_SERVICE_PROVIDER_ACCEPTANCE"), Viewer{true});
  const auto& invitation = detail["pendingServiceProviderInvitation"];
  ASSERT_TRUE(invitation.is_object());
  // A freshly opened invitation is at version 1.
  EXPECT_EQ(invitation["version"], 1);
  EXPECT_EQ(invitation["status"], "PENDING");
  EXPECT_TRUE(invitation["targetServiceProvider"]["serviceProviderNo"].is_string());
  EXPECT_TRUE(msFromIso(invitation["requestedAt"].get<std::string>()).has_value());
  EXPECT_TRUE(msFromIso(invitation["expiresAt"].get<std::string>()).has_value());
  // While the invitation is open, only viewing and cancelling it are offered, as in the rules
  // test.
  EXPECT_EQ(detail["availableActions"], Json({"VIEW", "CANCEL_SERVICE_PROVIDER_INVITATION"}));
}

TEST_F(OrderStoreTest, SilenceIsCountedFromTheLastProgressElseDispatchElseCreation) {
  // A healthy order whose only recent change is not progress.
  const auto id = db.scalar(
      "SELECT o.id FROM orders o JOIN order_facts f ON f.order_id = o.id "
      "WHERE o.status = 'IN_PROGRESS' AND f.service_deadline_at > ? ORDER BY f.last_progress_at "
      "DESC LIMIT 1",
      kNow + std::int64_t{3 * 24 * 3600'000LL});
  ASSERT_TRUE(id.has_value());
  auto byId = db.prepare("SELECT document_id FROM orders WHERE id = ?");
  byId.bindAll(*id);
  ASSERT_TRUE(byId.next());
  const auto documentId = byId.text("document_id");
  auto kindOf = [&]() -> std::optional<std::string> {
    const auto page = anomalyQueue(db, MonitorFilter{}, PageRequest{1, 100}, kNow);
    for (const auto& item : page.items) {
      if (item["documentId"] == documentId) return item["anomalyType"].get<std::string>();
    }
    return std::nullopt;
  };
  // With recent progress, the order is not queued.
  EXPECT_EQ(kindOf(), std::nullopt);

  constexpr std::int64_t h = 3600'000;
  db.run("UPDATE order_facts SET last_progress_at = NULL WHERE order_id = ?", *id);
  // A fresh updated_at an hour ago, with progress cleared, shows that a general update is not
  // counted as activity.
  db.run("UPDATE orders SET updated_at = ? WHERE id = ?", kNow - h, *id);
  // A dispatch 20 hours ago now sets the silence, which is past the threshold.
  db.run("UPDATE order_assignments SET applied_at = ? WHERE order_id = ?", kNow - 20 * h, *id);
  EXPECT_EQ(kindOf(), "NO_PROGRESS");
  // A dispatch 2 hours ago is recent enough to clear it.
  db.run("UPDATE order_assignments SET applied_at = ? WHERE order_id = ?", kNow - 2 * h, *id);
  EXPECT_EQ(kindOf(), std::nullopt);
  // Without any assignment, activity falls back to the order's creation.
  db.run("DELETE FROM order_assignments WHERE order_id = ?", *id);
  EXPECT_EQ(kindOf(), "NO_PROGRESS");  // created days ago
}

TEST_F(OrderStoreTest, SeedShowsEveryProviderArrangement) {
  // Sorts each listed order by whether it has a designated provider, a serving one, and whether
  // the two share a document id. All five combinations must occur.
  std::set<std::string> arrangements;
  for (const auto& item : list({}).items) {
    const auto& designated = item["designatedServiceProvider"];
    const auto& assigned = item["assignedServiceProvider"];
    if (designated.is_null()) {
      arrangements.insert(assigned.is_null() ? "free, unassigned" : "free, assigned");
    } else if (assigned.is_null()) {
      arrangements.insert("designated, unassigned");
    } else {
      arrangements.insert(designated["documentId"] == assigned["documentId"]
                              ? "designated and serving"
                              : "designated, another serving");
    }
  }
  EXPECT_EQ(arrangements,
            (std::set<std::string>{"free, unassigned", "free, assigned", "designated, unassigned",
                                   "designated and serving", "designated, another serving"}));
}

// A detail reads as one story: dispatch, reports and completion follow the status steps.
TEST_F(OrderStoreTest, SeededRecordsFollowTheStatusTimeline) {
  // value() throws if a timestamp fails to parse, failing the test on a malformed time.
  auto ms = [](const Json& iso) { return msFromIso(iso.get<std::string>()).value(); };
  for (const auto& item : list({}).items) {
    const auto d = orderDetail(db, item["documentId"], Viewer{true});
    const auto orderNo = d["orderNo"].get<std::string>();
    std::map<std::string, std::int64_t> entered, lastEntered;
    std::int64_t previous = 0;
    // The timeline is newest first, so walking it backwards goes oldest to newest, and each time
    // must not be earlier than the one before.
    for (auto it = d["statusTimeline"].rbegin(); it != d["statusTimeline"].rend(); ++it) {
      const auto at = ms((*it)["occurredAt"]);
      EXPECT_LE(previous, at) << orderNo;
      previous = at;
      // emplace keeps the first entry into each status, while the indexed assignment keeps the
      // last. The two differ only for a status entered twice.
      entered.emplace((*it)["toStatus"], at);
      lastEntered[(*it)["toStatus"]] = at;
    }
    EXPECT_LE(previous, ms(d["updatedAt"])) << orderNo;
    // Orders that never reached provider acceptance have no dispatch time to check against.
    if (!entered.count("PENDING_SERVICE_PROVIDER_ACCEPTANCE")) continue;
    const auto dispatched = entered["PENDING_SERVICE_PROVIDER_ACCEPTANCE"];
    for (const auto& entry : d["assignmentHistory"]) {
      EXPECT_LE(dispatched, ms(entry["appliedAt"])) << orderNo;
    }
    for (const auto& p : d["serviceProviderParticipants"]) {
      EXPECT_LE(dispatched, ms(p["joinedAt"])) << orderNo;
    }
    const auto& latest = d["progressSummary"]["latestRecord"];
    if (latest.is_object()) {
      // The latest progress report must come strictly after dispatch and strictly before kNow.
      EXPECT_LT(dispatched, ms(latest["submittedAt"])) << orderNo;
      EXPECT_LT(ms(latest["submittedAt"]), kNow) << orderNo;
    }
    const auto& completion = d["latestCompletionSubmission"];
    if (completion.is_object()) {
      // A resubmission is the latest submission: it came with the last entry into review.
      EXPECT_EQ(ms(completion["submittedAt"]), lastEntered.at("PLATFORM_REVIEW")) << orderNo;
      // A completion submission needs an earlier progress record to compare with.
      ASSERT_TRUE(latest.is_object()) << orderNo;
      EXPECT_LT(ms(latest["submittedAt"]), ms(completion["submittedAt"])) << orderNo;
    }
  }
}

TEST_F(OrderStoreTest, ProvidersWithAndWithoutReviews) {
  std::set<std::string> rated;
  std::set<std::string> unrated;
  for (const auto& item : list({}).items) {
    // A provider counts as rated when its reference carries averageRating. It is keyed by document
    // id, so one provider may fall in both sets.
    for (const auto* key : {"designatedServiceProvider", "assignedServiceProvider"}) {
      const auto& ref = item[key];
      if (!ref.is_object()) continue;
      (ref.contains("averageRating") ? rated : unrated).insert(ref["documentId"]);
    }
  }
  EXPECT_FALSE(rated.empty());
  EXPECT_FALSE(unrated.empty());
  // The "5.00" fallback is met on a pending order whose designated provider has no reviews.
  bool pendingWithUnrated = false;
  for (const auto& item : list({{"status", "PENDING_ASSIGNMENT"}}).items) {
    const auto& ref = item["designatedServiceProvider"];
    pendingWithUnrated = pendingWithUnrated || (ref.is_object() && !ref.contains("averageRating"));
  }
  EXPECT_TRUE(pendingWithUnrated);
}

// Every coded value the order screens show has an entry in its dictionary.
class OrderVocabularyTest : public ::testing::Test {
 protected:
  // migrate runs first, then the minimal store seed supplies the dictionaries, and only then are
  // the demo orders seeded.
  void SetUp() override {
    migrate(db);
    seedStore(db, SeedOptions{"minimal", "", kNow});
    seedDemoOrders(db, kNow);
  }

  // Counts dictionary rows with this code and value. An empty scalar is treated as unknown.
  bool known(const std::string& code, const std::string& value) {
    return db.scalar("SELECT COUNT(*) FROM dictionary_items WHERE code = ? AND value = ?", code,
                     value)
               .value_or(0) > 0;
  }

  Database db{":memory:"};
};

// The values at `path` ("a.b", "list[].field"; null and missing members are skipped).
void valuesAt(const Json& node, const std::string& path, std::vector<std::string>& out) {
  // A null node, or a null member along the path, yields nothing.
  if (node.is_null()) return;
  if (path.empty()) {
    // Only string leaves are collected, so a number or object at the end of the path is ignored.
    if (node.is_string()) out.push_back(node.get<std::string>());
    return;
  }
  const auto dot = path.find('.');
  auto head = path.substr(0, dot);
  // For "a.b", head is "a" and rest is "b". For "list[].field", head is "list[]" and rest is
  // "field".
  const auto rest = dot == std::string::npos ? "" : path.substr(dot + 1);
  // A trailing "[]" means every element. A head that is only "[]" has size 2 and is not treated
  // so.
  const bool each = head.size() > 2 && head.compare(head.size() - 2, 2, "[]") == 0;
  if (each) head.resize(head.size() - 2);
  // Reading a member of a non-object, or a member that is absent, ends this branch silently.
  if (!node.is_object() || !node.contains(head)) return;
  if (each) {
    // Each element continues with the rest of the path, so "images[].mediaType" collects every
    // image's media type.
    for (const auto& item : node[head]) valuesAt(item, rest, out);
  } else {
    valuesAt(node[head], rest, out);
  }
}

TEST_F(OrderVocabularyTest, SeededOrdersSpeakTheDictionaries) {
  // Pairs each detail path with the dictionary code its values must come from.
  const std::vector<std::pair<const char*, const char*>> fields = {
      {"status", "ORDER_STATUS"},
      {"orderType", "ORDER_TYPE"},
      {"fulfillmentMode", "ORDER_FULFILLMENT_MODE"},
      {"progressSummary.latestRecord.recordType", "PROGRESS_RECORD_TYPE"},
      {"progressSummary.latestRecord.images[].mediaType", "BUSINESS_FILE_MEDIA_TYPE"},
      {"progressSummary.latestRecord.attachments[].mediaType", "BUSINESS_FILE_MEDIA_TYPE"},
      {"platformReview.status", "COMPLETION_STATUS"},
      {"ownerAcceptance.source", "ORDER_ACCEPTANCE_SOURCE"},
      {"afterSaleSummary.status", "AFTER_SALE_STATUS"},
      {"afterSaleSummary.issueType", "AFTER_SALE_ISSUE_TYPE"},
      {"afterSaleSummary.resolutionType", "AFTER_SALE_RESOLUTION"},
      {"latestCompletionSubmission.status", "COMPLETION_STATUS"},
      {"latestCompletionSubmission.evidence[].mediaType", "BUSINESS_FILE_MEDIA_TYPE"},
      {"businessNotes[].noteType", "ORDER_NOTE_TYPE"},
      {"assignmentHistory[].action", "ASSIGNMENT_ACTION"},
      {"serviceProviderParticipants[].status", "SERVICE_PROVIDER_PARTICIPATION_STATUS"},
      {"serviceProviderParticipants[].participationType", "SERVICE_PROVIDER_PARTICIPATION_TYPE"},
      {"serviceProviderParticipants[].serviceProvider.level", "SERVICE_PROVIDER_LEVEL"},
      {"settlementPreview.calculation.orderBaseSource", "SETTLEMENT_ORDER_BASE_SOURCE"},
      {"statusTimeline[].fromStatus", "ORDER_STATUS"},
      {"statusTimeline[].toStatus", "ORDER_STATUS"},
      {"pendingServiceProviderInvitation.invitationType", "SERVICE_PROVIDER_INVITATION_TYPE"},
      {"pendingServiceProviderInvitation.status", "SERVICE_PROVIDER_INVITATION_STATUS"},
  };
  const auto all = listOrders(db, ListFilter{}, PageRequest{1, 100});
  // All 64 orders fit on this one page, so every detail is checked.
  ASSERT_EQ(all.total, 64);
  std::map<std::string, std::set<std::string>> seen;
  for (const auto& item : all.items) {
    const auto detail = orderDetail(db, item["documentId"], Viewer{true});
    for (const auto& [path, code] : fields) {
      std::vector<std::string> values;
      valuesAt(detail, path, values);
      for (const auto& value : values) {
        EXPECT_TRUE(known(code, value)) << path << " = " << value << " is not in " << code;
        seen[path].insert(value);
      }
    }
  }
  // Each field occurs somewhere in the seed, so none of the checks above is empty.
  for (const auto& [path, code] : fields) EXPECT_FALSE(seen[path].empty()) << path;

  const auto risks = anomalyQueue(db, MonitorFilter{}, PageRequest{1, 100}, kNow);
  // The anomaly kinds in the queue must also be dictionary entries.
  for (const auto& item : risks.items) EXPECT_TRUE(known("MONITOR_RISK_TYPE", item["anomalyType"]));
  const auto options = serviceProviderOptions(db, PageRequest{1, 100});
  ASSERT_GT(options.total, 0);
  for (const auto& item : options.items) {
    // Provider option work statuses must come from their dictionary too.
    EXPECT_TRUE(known("SERVICE_PROVIDER_WORK_STATUS", item["workStatus"])) << item["workStatus"];
  }
}

TEST(SeedMedia, PngIsWellFormed) {
  // Builds an image 64 wide and 40 high; the size check below counts 3 bytes per pixel.
  const auto png = makePng(64, 40, 3);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The 8 signature bytes plus the chunk's 4-byte length put IHDR's type at offset 12.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // IDAT inflates back to height × (1 + width × 3) bytes.
  const auto idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The four bytes before a chunk's type are its big-endian length. This reads the first IDAT
  // chunk only.
  const auto size = (static_cast<unsigned char>(png[idat - 4]) << 24) |
                    (static_cast<unsigned char>(png[idat - 3]) << 16) |
                    (static_cast<unsigned char>(png[idat - 2]) << 8) |
                    static_cast<unsigned char>(png[idat - 1]);
  // Each of the 40 rows holds 193 bytes, so 7720 are expected. 16 spare bytes let a slightly
  // longer output still decompress and fail on the size check rather than on Z_OK.
  std::string raw(40 * (1 + 64 * 3) + 16, '\0');
  uLongf rawSize = raw.size();
  ASSERT_EQ(
      uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(png.data() + idat + 4), static_cast<uLong>(size)),
      Z_OK);
  // One filter byte plus 64 × 3 pixel bytes per row, for 40 rows.
  EXPECT_EQ(rawSize, 40u * (1 + 64 * 3));
  // The clip must begin with the same four header bytes.
  EXPECT_EQ(progressClipWebm().substr(0, 4), std::string_view("\x1a\x45\xdf\xa3", 4));
}

}  // namespace
}  // namespace krov::devapi::orders
