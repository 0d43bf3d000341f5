// The order lists read what the store keeps for them (a trigram index, the anomaly columns, the
// providers' finished-order counts, cached totals); rows and totals must stay what the plain
// queries over the orders' own records give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include <unistd.h>

#include "orders/order_rows.h"
#include "orders/order_seed.h"
#include "orders/order_store.h"
#include "store/schema.h"

namespace krov::devapi::orders {
namespace {

constexpr std::int64_t kNow = 1'797'400'000'000;  // 2026-12-16T06:13:20Z
// One hour in milliseconds. The anomaly test moves the clock and rewrites deadlines and progress
// times by multiples of it.
constexpr std::int64_t kHour = 3'600'000;

// Keeps the items in page order, so a comparison checks ordering as well as membership.
std::vector<std::string> orderNumbers(const Json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["orderNo"].get<std::string>());
  return out;
}

// Each test gets its own in-memory store. migrate must run before seeding because the seed writes
// into the tables it creates.
class OrderListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    migrate(db);
    seedDemoOrders(db, kNow);
  }

  // A copy of the first order under a new number and title.
  std::int64_t addOrder(const std::string& orderNo, const std::string& title) {
    // INSERT … SELECT copies type, status, owner, game, amount and both timestamps from the
    // lowest-id order. The copy differs only in document id ("doc-" plus the number), number and
    // title. Sharing the original's creation time, it lists just before it because its id is
    // higher.
    db.run(
        "INSERT INTO orders (document_id, order_no, title, order_type, status, owner_id, game_id, "
        "amount_minor, created_at, updated_at) SELECT ?, ?, ?, order_type, status, owner_id, "
        "game_id, amount_minor, created_at, updated_at FROM orders WHERE id = (SELECT MIN(id) "
        "FROM orders)",
        "doc-" + orderNo, orderNo, title);
    return db.lastInsertId();
  }

  Database db{":memory:"};
};

TEST_F(OrderListTest, KeywordsFindWhatThePlainLikeFinds) {
  // These titles hold query operators, quotes, a caret, parentheses and an accented capital, so
  // the keywords below meet titles that they must or must not match.
  addOrder("KT0001", "陪练 a OR b 加急");
  addOrder("KT0002", "星号 * 标记");
  addOrder("KT0003", "引号 \" 标记 a\"b");
  addOrder("KT0004", "NEAR(上分) 套餐 ^首选");
  addOrder("KT0005", "Élan 段位");
  // Operator characters and words of the index's query syntax, short keywords (LIKE), long
  // ones (index), Chinese, letters in another case, LIKE's own wildcards.
  const std::vector<std::string> keywords = {
      "a OR b", "*",      "\"",       "a\"b",         "OR",     "AND",  "NEAR(上分)",
      "near(",  "^首选",  "星号 *",   "引号 \" 标记", "ÉLAN",   "éLAN", "élan",
      "kt000",  "KT0003", "王者荣耀", "批",           "陪练 a", "%",    "_",
      "\\",     "a OR",   "b 加急",   "x\"\"y",       "\"\"\"", "-",    "标记"};
  // Each keyword is checked against a plain LIKE over number and title, newest first. listOrders
  // must reproduce both its rows and its count.
  for (const auto& keyword : keywords) {
    ListFilter filter;
    filter.keyword = keyword;
    auto plain = db.prepare(R"sql(
SELECT o.order_no FROM orders o
WHERE o.order_no LIKE ?1 ESCAPE '\' OR o.title LIKE ?1 ESCAPE '\'
ORDER BY o.created_at DESC, o.id DESC)sql");
    // LIKE's wildcards and the escape character get a backslash in front so they match only
    // themselves. The keyword "%" becomes the pattern "%\%%", and "a_b" would become "%a\_b%".
    std::string pattern = "%";
    for (char c : keyword) {
      if (c == '%' || c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    // The one pattern fills ?1, which the query uses for both the number and the title.
    plain.bindAll(pattern + "%");
    std::vector<std::string> expected;
    while (plain.next()) expected.push_back(plain.text("order_no"));

    const auto page = listOrders(db, filter, PageRequest{1, 100});
    // The total is compared before trimming, since it counts every match while a page holds at
    // most 100.
    EXPECT_EQ(page.total, static_cast<std::int64_t>(expected.size())) << keyword;
    // The reference query has no limit, so its first 100 rows are what page 1 of size 100 must
    // hold.
    expected.resize(std::min<std::size_t>(expected.size(), 100));
    EXPECT_EQ(orderNumbers(page.items), expected) << keyword;
  }
  ListFilter either;
  either.keyword = "a OR b";
  EXPECT_EQ(listOrders(db, either, PageRequest{1, 20}).total, 1);  // one phrase, not two words

  // A renamed order is found by its new title only.
  db.run("UPDATE orders SET title = '改名后的标题' WHERE order_no = 'KT0002'");
  ListFilter renamed;
  renamed.keyword = "改名后";
  EXPECT_EQ(orderNumbers(listOrders(db, renamed, PageRequest{1, 20}).items),
            std::vector<std::string>{"KT0002"});
  // The old title's text must no longer find the order, so the index drops outdated words as well
  // as adding new ones.
  renamed.keyword = "星号 *";
  EXPECT_EQ(listOrders(db, renamed, PageRequest{1, 20}).total, 0);
}

// The queue as the orders' own records give it: every watched order's kind from detectAnomaly
// over its service deadline (else order deadline) and its latest progress (else dispatch,
// else creation), in kind order, then deadline, then id.
std::vector<std::tuple<std::string, std::string, std::string>> plainQueue(Database& db,
                                                                          const MonitorFilter& f,
                                                                          std::int64_t nowMs) {
  // The deadline falls back from the service deadline in order_facts to the order's own. Activity
  // falls back from last progress, to the latest assignment's applied_at, to creation. The LEFT
  // JOIN keeps orders that have no order_facts row, with both facts then NULL. The provider guard
  // matches the business number without case against the serving provider or any ACTIVE
  // participant.
  auto st = db.prepare(R"sql(
SELECT o.id, o.order_no, o.status, COALESCE(f.service_deadline_at, o.deadline_at) AS deadline,
  COALESCE(f.last_progress_at,
           (SELECT MAX(a.applied_at) FROM order_assignments a WHERE a.order_id = o.id),
           o.created_at) AS activity
FROM orders o LEFT JOIN order_facts f ON f.order_id = o.id
WHERE (?1 IS NULL OR EXISTS (SELECT 1 FROM service_providers sp
        WHERE sp.business_no = ?1 COLLATE NOCASE AND (sp.id = o.service_provider_id
          OR sp.id IN (SELECT op.provider_id FROM order_participants op
                       WHERE op.order_id = o.id AND op.status = 'ACTIVE'))))
  AND (?2 IS NULL OR o.game_id = (SELECT id FROM games WHERE document_id = ?2))
)sql");
  // Parameters bind in ?1, ?2 order. Each guard lets every order through when its parameter is
  // NULL.
  st.bindAll(f.serviceProviderNo, f.gameId);
  struct Row {
    int rank;
    std::int64_t deadline, id;
    std::string orderNo, type, reason;
  };
  std::vector<Row> rows;
  while (st.next()) {
    const auto found = detectAnomaly(
        AnomalyState{st.text("status"), st.optInteger("deadline"), st.optInteger("activity")},
        nowMs);
    // The kind filter is applied here, after detection, because the kind is computed rather than
    // stored in a column.
    if (!found || (f.anomaly && *f.anomaly != found->type)) continue;
    // The rank fixes the kind order: OVERDUE is 0, DEADLINE_WARNING is 1, and any other kind is 2.
    const int rank = found->type == "OVERDUE" ? 0 : found->type == "DEADLINE_WARNING" ? 1 : 2;
    // A missing deadline sorts as 0, ahead of every real deadline of the same kind. The
    // silent-order check at the end of the anomaly test relies on this.
    rows.push_back(Row{rank, st.optInteger("deadline").value_or(0), st.integer("id"),
                       st.text("order_no"), found->type, found->reason});
  }
  // Rank, then deadline, then id are compared in turn. The id makes the order total, so equal
  // deadlines still sort one way and page boundaries are fixed.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.rank, a.deadline, a.id) < std::tie(b.rank, b.deadline, b.id);
  });
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const auto& r : rows) out.emplace_back(r.orderNo, r.type, r.reason);
  return out;
}

// Pages of seven, so pages start and end inside a kind and across two.
std::vector<std::tuple<std::string, std::string, std::string>> queueInPages(Database& db,
                                                                            const MonitorFilter& f,
                                                                            std::int64_t nowMs,
                                                                            std::int64_t& total) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  // Asks for pages of 7 until one comes back short. With 14 rows, pages 1 and 2 are full and the
  // empty page 3 ends the loop, so a total that is a multiple of 7 still stops. total ends as the
  // last page's figure.
  for (std::int64_t page = 1;; ++page) {
    const auto got = anomalyQueue(db, f, PageRequest{page, 7}, nowMs);
    total = got.total;
    for (const auto& item : got.items) {
      out.emplace_back(item["orderNo"].get<std::string>(), item["anomalyType"].get<std::string>(),
                       item["anomalyReason"].get<std::string>());
    }
    if (got.items.size() < 7) return out;
  }
}

TEST_F(OrderListTest, AnomalyQueueMatchesThePlainReadingAtEveryTimeAndFilter) {
  // One in-progress order with a serving provider supplies a business number and a game id that
  // really occur, so filters 4 and 5 are not trivially empty.
  auto sample = db.prepare(
      "SELECT sp.business_no, g.document_id AS game_id FROM orders o JOIN service_providers sp "
      "ON sp.id = o.service_provider_id JOIN games g ON g.id = o.game_id WHERE o.status = "
      "'IN_PROGRESS' ORDER BY o.id LIMIT 1");
  ASSERT_TRUE(sample.next());
  // Filter 0 is empty, and filters 1 to 3 each pick one kind. Filter 4 picks a provider, and
  // filter 5 picks a game together with OVERDUE.
  std::vector<MonitorFilter> filters(6);
  filters[1].anomaly = "OVERDUE";
  filters[2].anomaly = "DEADLINE_WARNING";
  filters[3].anomaly = "NO_PROGRESS";
  filters[4].serviceProviderNo = sample.text("business_no");
  filters[5].gameId = sample.text("game_id");
  filters[5].anomaly = "OVERDUE";

  auto compareAll = [&](const std::string& when) {
    // Four clocks are used: now, 72 hours earlier, and 13 and 240 hours later. They move orders
    // across the deadline and silence thresholds, so the comparison meets every kind at different
    // instants.
    for (const auto at : {kNow, kNow - 72 * kHour, kNow + 13 * kHour, kNow + 240 * kHour}) {
      for (std::size_t i = 0; i < filters.size(); ++i) {
        const auto expected = plainQueue(db, filters[i], at);
        // No count takes the value -1, so a total that was never written would fail the check
        // below.
        std::int64_t total = -1;
        EXPECT_EQ(queueInPages(db, filters[i], at, total), expected)
            << when << " filter " << i << " at " << at;
        EXPECT_EQ(total, static_cast<std::int64_t>(expected.size()))
            << when << " filter " << i << " at " << at;
        // The risk counter takes no filter, so it is compared only with the unfiltered queue.
        if (i == 0) {
          EXPECT_EQ(countProgressRisks(db, at), total) << when;
        }
      }
    }
  };
  const auto kinds = plainQueue(db, MonitorFilter{}, kNow);
  std::set<std::string> seen;
  for (const auto& row : kinds) seen.insert(std::get<1>(row));
  EXPECT_EQ(seen.size(), 3u);  // the seed meets every kind
  compareAll("seeded");

  // Whatever writes the deadlines, progress and dispatches, the queue follows.
  db.run(
      "UPDATE order_facts SET service_deadline_at = NULL WHERE order_id IN (SELECT id FROM orders "
      "WHERE status IN ('IN_PROGRESS', 'WAITING_START') ORDER BY id LIMIT 3)");
  // Every waiting order now has an order deadline five hours ahead, inside the warning range used
  // by the rules test.
  db.run("UPDATE orders SET deadline_at = ? WHERE status = 'WAITING_START'", kNow + 5 * kHour);
  // The two newest in-progress orders go silent, with last progress 40 hours back.
  db.run(
      "UPDATE order_facts SET last_progress_at = ? WHERE order_id IN (SELECT id FROM orders "
      "WHERE status = 'IN_PROGRESS' ORDER BY id DESC LIMIT 2)",
      kNow - 40 * kHour);
  // A REASSIGN entry an hour old gives each waiting order an assignment time, which is its
  // activity while it has no progress.
  db.run(
      "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, "
      "applied_at) SELECT id, 99, 'REASSIGN', 0, ? FROM orders WHERE status = 'WAITING_START'",
      kNow - kHour);
  // Deleting one review order's facts row sends both its deadline and its activity to the
  // fallbacks.
  db.run(
      "DELETE FROM order_facts WHERE order_id = (SELECT MIN(id) FROM orders WHERE status = "
      "'PLATFORM_REVIEW')");
  // An order pending acceptance moves into progress while keeping its records, so it becomes
  // watched.
  db.run(
      "UPDATE orders SET status = 'IN_PROGRESS' WHERE id = (SELECT MIN(id) FROM orders WHERE "
      "status = 'PENDING_OWNER_ACCEPTANCE')");
  // Silent orders with no deadline at all and with a far one: the queue puts the first before.
  db.run(
      "UPDATE orders SET deadline_at = NULL WHERE id IN (SELECT MIN(id) FROM orders WHERE "
      "status = 'IN_PROGRESS')");
  db.run(
      "UPDATE order_facts SET service_deadline_at = NULL, last_progress_at = ? WHERE order_id IN "
      "(SELECT MIN(id) FROM orders WHERE status = 'IN_PROGRESS')",
      kNow - 30 * kHour);
  // The last in-progress order is given a deadline 120 hours ahead. Both this order and the first
  // one are silent for 30 hours, so both are NO_PROGRESS.
  db.run(
      "UPDATE order_facts SET service_deadline_at = ?, last_progress_at = ? WHERE order_id IN "
      "(SELECT MAX(id) FROM orders WHERE status = 'IN_PROGRESS')",
      kNow + 120 * kHour, kNow - 30 * kHour);
  compareAll("after writes");
  auto firstInProgress = db.prepare(
      "SELECT order_no FROM orders WHERE id = (SELECT MIN(id) FROM orders WHERE status = "
      "'IN_PROGRESS')");
  ASSERT_TRUE(firstInProgress.next());
  // Filter 3 asks for NO_PROGRESS only, and page size 1 returns only the head of that queue. This
  // must be the order with no deadline, which sorts as 0.
  const auto silent = anomalyQueue(db, filters[3], PageRequest{1, 1}, kNow);
  ASSERT_EQ(silent.items.size(), 1u);
  EXPECT_EQ(silent.items[0]["orderNo"], firstInProgress.text("order_no"));
}

TEST_F(OrderListTest, ProviderFinishedCountsFollowEveryStatusChange) {
  // Both lists are ordered by provider id. Equal lists therefore mean each provider's stored
  // completed_order_count equals its count of COMPLETED or PARTIALLY_REFUNDED orders.
  auto counts = [&] {
    std::vector<std::pair<std::int64_t, std::int64_t>> kept, counted;
    auto st = db.prepare(
        "SELECT sp.id, sp.completed_order_count, (SELECT COUNT(*) FROM orders o WHERE "
        "o.service_provider_id = sp.id AND o.status IN ('COMPLETED', 'PARTIALLY_REFUNDED')) AS "
        "counted FROM service_providers sp ORDER BY sp.id");
    while (st.next()) {
      kept.emplace_back(st.integer("id"), st.integer("completed_order_count"));
      counted.emplace_back(st.integer("id"), st.integer("counted"));
    }
    return std::pair(kept, counted);
  };
  auto [kept, counted] = counts();
  EXPECT_EQ(kept, counted);

  const auto id = db.scalar(
      "SELECT id FROM orders WHERE status = 'IN_PROGRESS' AND service_provider_id IS NOT NULL "
      "ORDER BY id LIMIT 1");
  ASSERT_TRUE(id.has_value());
  // Reads the count the list shows for the order's serving provider by filtering on the order's
  // number. at(0) throws if the list comes back empty.
  auto shown = [&] {
    auto st = db.prepare("SELECT order_no FROM orders WHERE id = ?");
    st.bindAll(*id);
    EXPECT_TRUE(st.next());
    ListFilter f;
    f.orderNo = st.text("order_no");
    const auto page = listOrders(db, f, PageRequest{1, 1});
    return page.items.at(0)["assignedServiceProvider"]["completedOrderCount"].get<std::int64_t>();
  };
  const auto before = shown();
  db.run("UPDATE orders SET status = 'COMPLETED' WHERE id = ?", *id);
  EXPECT_EQ(shown(), before + 1);
  // Moving between the two finished statuses must not count the order twice.
  db.run("UPDATE orders SET status = 'PARTIALLY_REFUNDED' WHERE id = ?", *id);
  EXPECT_EQ(shown(), before + 1);
  // The order is handed to the highest-id provider, so both the old and the new provider's counts
  // must follow.
  db.run(
      "UPDATE orders SET service_provider_id = (SELECT MAX(id) FROM service_providers) WHERE "
      "id = ?",
      *id);
  std::tie(kept, counted) = counts();
  EXPECT_EQ(kept, counted);
  // Deleting a finished order must lower its provider's count.
  db.run("DELETE FROM orders WHERE id = ?", *id);
  std::tie(kept, counted) = counts();
  EXPECT_EQ(kept, counted);
}

// A reader on its own read-only connection, as requests read.
class OrderTotalsTest : public ::testing::Test {
 protected:
  // The writer creates and seeds a file-backed store, so that separate connections, including
  // read-only ones, share the same data.
  void SetUp() override {
    migrate(writer);
    seedDemoOrders(writer, kNow);
  }
  // remove_all takes the store file with the directory after each test.
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Each call opens and commits its own read transaction, so it sees every write committed before
  // it.
  std::int64_t total(Database& reader, const ListFilter& f) {
    Transaction tx(reader, Transaction::Kind::Read);
    const auto got = listOrders(reader, f, PageRequest{1, 20}).total;
    tx.commit();
    return got;
  }

  // Members initialize in declaration order, so dir exists before writer opens its file. The
  // per-process name, cleared first, keeps a store left behind by an earlier run with the same pid
  // from being reused.
  std::filesystem::path dir = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("krov-totals-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  Database writer{(dir / "store.db").string()};
};

TEST_F(OrderTotalsTest, AWriteBetweenTwoReadsShowsInTheNextTotal) {
  Database reader((dir / "store.db").string(), Database::Mode::ReadOnly);
  ListFilter all;
  ListFilter inProgress;
  inProgress.status = "IN_PROGRESS";
  ListFilter keyword;
  keyword.keyword = "王者荣耀";
  ListFilter byProvider;
  byProvider.serviceProviderNo = "D20001";
  const std::vector<ListFilter*> filters = {&all, &inProgress, &keyword, &byProvider};
  std::vector<std::int64_t> first;
  for (auto* f : filters) {
    first.push_back(total(reader, *f));
    EXPECT_EQ(total(reader, *f), first.back());  // read twice: the second may come from the cache
  }

  // One order moves into progress; a new one arrives with the keyword in its title.
  writer.run(
      "UPDATE orders SET status = 'IN_PROGRESS' WHERE id = (SELECT MIN(id) FROM orders WHERE "
      "status = 'PENDING_ASSIGNMENT')");
  // The copy of order 1 carries the keyword in its title and no serving provider. It raises the
  // all and keyword totals but not the provider's.
  writer.run(
      "INSERT INTO orders (document_id, order_no, title, order_type, status, owner_id, game_id, "
      "amount_minor, created_at, updated_at) SELECT 'doc-new', 'KT9999', '王者荣耀 新单', "
      "order_type, 'PENDING_PAYMENT', owner_id, game_id, amount_minor, created_at, updated_at "
      "FROM orders WHERE id = 1");
  EXPECT_EQ(total(reader, all), first[0] + 1);
  EXPECT_EQ(total(reader, inProgress), first[1] + 1);
  EXPECT_EQ(total(reader, keyword), first[2] + 1);

  // A participant joins: the provider's orders include it.
  const auto providerId =
      writer.scalar("SELECT id FROM service_providers WHERE business_no = 'D20001'");
  ASSERT_TRUE(providerId.has_value());
  // The participant row links KT9999 to provider D20001. The list's provider filter also matches
  // participants, so only now does that total rise.
  writer.run(
      "INSERT INTO order_participants (document_id, order_id, provider_id, status, "
      "participation_type, joined_at, collaboration_rate_bps, onboarding_rate_bps, plan_name) "
      "SELECT 'part-new', id, ?, 'ACTIVE', 'COLLABORATOR', 0, 0, 0, '' FROM orders WHERE "
      "order_no = 'KT9999'",
      *providerId);
  EXPECT_EQ(total(reader, byProvider), first[3] + 1);

  // A reader still in an older snapshot keeps that snapshot's total, whatever others counted.
  Database older((dir / "store.db").string(), Database::Mode::ReadOnly);
  Transaction snapshot(older, Transaction::Kind::Read);
  // Reading inside the open transaction fixes what older sees until it commits.
  const auto before = listOrders(older, all, PageRequest{1, 20}).total;
  writer.run("DELETE FROM orders WHERE order_no = 'KT9999'");
  // A fresh transaction on reader sees the delete.
  EXPECT_EQ(total(reader, all), before - 1);
  EXPECT_EQ(listOrders(older, all, PageRequest{1, 20}).total, before);
  snapshot.commit();
  // Once older commits, its next transaction sees the delete too.
  EXPECT_EQ(total(older, all), before - 1);
}

}  // namespace
}  // namespace krov::devapi::orders
