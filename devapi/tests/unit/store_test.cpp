/*
 * Drives a whole App without sockets: each test builds a seeded server in its own temp directory,
 * passes Requests straight to its dispatcher and reads back status, parsed body and raw headers.
 * Time comes from the fixture's atomic now_, read through the App's clock lambda, so tests move it
 * forward to expire tokens and lift rate limits. The last test seeds two separate stores outside
 * the fixture and compares their people rows to show the demo seed is repeatable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "app.h"
#include "core/iso_time.h"
#include "orders/order_store.h"
#include "store/schema.h"
#include "store/seed.h"

namespace krov::devapi {
namespace {

constexpr std::int64_t kStart = 1'797'400'000'000;  // 2026-12-16, pinned

// A seeded server in a fresh directory, driven in-process through its dispatcher.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep each test's directory apart; removing it first clears
    // leftovers from an earlier run.
    dir_ = std::filesystem::temp_directory_path() /
           ("krov-devapi-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    Settings s;
    s.dataDir = dir_.string();
    s.testControl = true;
    // The lambda reads now_ on every call, so later changes to now_ reach the running App.
    app_ = std::make_unique<App>(s, [this] { return now_.load(); });
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  struct Response {
    int status;
    Json body;
    // The unparsed reply, kept for header checks and byte-for-byte body comparisons.
    Reply raw;
  };

  Response call(const std::string& method, const std::string& target, const Json& body = nullptr,
                HeaderList headers = {}) {
    Request r;
    r.method = method;
    r.target = target;
    r.headers = std::move(headers);
    r.remoteAddress = "127.0.0.1";
    if (!body.is_null()) r.body = body.dump();
    auto reply = app_->dispatcher().handle(std::move(r));
    // An empty body yields null; a body that is not JSON yields a discarded value instead of
    // throwing, because exceptions are off in this parse.
    Json parsed = reply.body.empty() ? Json() : Json::parse(reply.body, nullptr, false);
    return Response{reply.status, parsed, reply};
  }

  std::string login(const std::string& email) {
    auto r = call("POST", "/admin/login", Json{{"email", email}, {"password", "KrovAdmin2026"}});
    EXPECT_EQ(r.status, 200) << r.raw.body;
    // The seeded accounts used in these tests all sign in with this password.
    return r.body["data"]["token"];
  }

  static HeaderList bearer(const std::string& token, HeaderList more = {}) {
    more.emplace_back("authorization", "Bearer " + token);
    return more;
  }

  std::atomic<std::int64_t> now_{kStart};
  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
};

TEST_F(ServerFixture, SignInLoadsUserWithRolesAndPermissions) {
  const auto token = login("dispatcher@krov.local");
  auto me = call("GET", "/admin/users/me", nullptr, bearer(token));
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["data"]["email"], "dispatcher@krov.local");
  EXPECT_EQ(me.body["data"]["roles"][0]["code"], "dispatcher");
  auto perms = call("GET", "/esports/v1/operators/me/permissions", nullptr, bearer(token));
  const auto codes = perms.body["data"]["permissions"];
  // The dispatcher role holds assignment.manage but not settlement.read, while root's list is the
  // single wildcard.
  EXPECT_NE(std::find(codes.begin(), codes.end(), "assignment.manage"), codes.end());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "settlement.read"), codes.end());

  auto root = call("GET", "/esports/v1/operators/me/permissions", nullptr,
                   bearer(login("admin@krov.local")));
  EXPECT_EQ(root.body["data"]["permissions"], Json::array({"*"}));
}

TEST_F(ServerFixture, EveryReplyCarriesDateAndRequestId) {
  auto r = call("GET", "/_health");
  EXPECT_EQ(r.status, 204);
  bool date = false, rid = false;
  for (const auto& [n, v] : r.raw.headers) {
    // The Date header must come from the injected clock (kStart), not the wall clock.
    date = date || (n == "Date" && v == httpDate(kStart));
    rid = rid || n == "X-Request-Id";
  }
  EXPECT_TRUE(date && rid);
}

TEST_F(ServerFixture, AccessTokensExpireAndRenewFromTheCookie) {
  auto r = call(
      "POST", "/admin/login",
      Json{{"email", "support@krov.local"}, {"password", "KrovAdmin2026"}, {"rememberMe", true}});
  std::string cookie;
  for (const auto& [n, v] : r.raw.headers)
    if (n == "Set-Cookie") cookie = v.substr(0, v.find(';'));
  ASSERT_FALSE(cookie.empty());
  const std::string token = r.body["data"]["token"];
  // Sixteen minutes after sign-in the access token is refused, yet the cookie set by rememberMe
  // still issues a new one.
  now_ += 16 * 60 * 1000;
  EXPECT_EQ(call("GET", "/admin/users/me", nullptr, bearer(token)).status, 401);
  auto renewed = call("POST", "/admin/access-token", nullptr, {{"cookie", cookie}});
  ASSERT_EQ(renewed.status, 200) << renewed.raw.body;
  EXPECT_EQ(call("GET", "/admin/users/me", nullptr, bearer(renewed.body["data"]["token"])).status,
            200);
  // Logout ends the refresh session.
  call("POST", "/admin/logout", Json::object(), bearer(renewed.body["data"]["token"]));
  EXPECT_EQ(call("POST", "/admin/access-token", nullptr, {{"cookie", cookie}}).status, 401);
}

TEST_F(ServerFixture, RepeatedFailuresAreRateLimitedWithRetryAfter) {
  // Five wrong passwords in a row trip the limiter: the sixth attempt is refused with 429 even
  // with the right password, and carries a Retry-After header.
  for (int i = 0; i < 5; ++i) {
    auto r =
        call("POST", "/admin/login", Json{{"email", "finance@krov.local"}, {"password", "wrong"}});
    EXPECT_EQ(r.body["error"]["code"], "LOGIN_FAILED");
  }
  auto limited = call("POST", "/admin/login",
                      Json{{"email", "finance@krov.local"}, {"password", "KrovAdmin2026"}});
  EXPECT_EQ(limited.status, 429);
  bool retryAfter = false;
  for (const auto& [n, v] : limited.raw.headers) retryAfter = retryAfter || n == "Retry-After";
  EXPECT_TRUE(retryAfter);
  // Once the clock moves sixteen minutes on, the same sign-in succeeds.
  now_ += 16 * 60 * 1000;
  EXPECT_EQ(call("POST", "/admin/login",
                 Json{{"email", "finance@krov.local"}, {"password", "KrovAdmin2026"}})
                .status,
            200);
}

TEST_F(ServerFixture, TodosFollowPermissionsAndCountTheStore) {
  auto dispatcher =
      call("GET", "/esports/v1/dashboard/todos", nullptr, bearer(login("dispatcher@krov.local")));
  const auto todos = dispatcher.body["data"]["todos"];
  auto& db = app_->db();
  // Counts are checked against live SQL so the test follows the seed instead of fixed numbers; the
  // GT check stops it passing on an empty store.
  EXPECT_EQ(todos["pendingDispatch"],
            *db.scalar("SELECT COUNT(*) FROM orders WHERE status = 'PENDING_ASSIGNMENT'"));
  EXPECT_EQ(todos["pendingQuotes"],
            *db.scalar("SELECT COUNT(*) FROM orders WHERE status = 'PENDING_QUOTE'"));
  EXPECT_GT(todos["pendingDispatch"].get<int>(), 0);
  // Risks come from the order anomaly rules, the same ones the anomaly queue lists.
  EXPECT_EQ(todos["progressRisks"], orders::countProgressRisks(db, kStart));
  EXPECT_FALSE(todos.contains("pendingCompletions"));
  auto finance =
      call("GET", "/esports/v1/dashboard/todos", nullptr, bearer(login("finance@krov.local")));
  // Finance reads after-sales cases: only the open ones count.
  EXPECT_EQ(finance.body["data"]["todos"],
            (Json{{"activeAfterSales",
                   *db.scalar("SELECT COUNT(*) FROM after_sale_cases WHERE status NOT IN "
                              "('RESOLVED', 'REJECTED', 'CLOSED')")}}));
}

TEST_F(ServerFixture, IdempotentWritesReplayAndRefuseAnotherBody) {
  const auto token = login("support@krov.local");
  const Json body{{"before", isoFromMs(kStart)}};
  const HeaderList key{{"idempotency-key", "5b8f0f5e-0000-4000-8000-000000000001"}};
  auto first = call("POST", "/admin/notification-center/v1/notifications/read-all", body,
                    bearer(token, key));
  ASSERT_EQ(first.status, 200) << first.raw.body;
  // Two personal notices and two announcements.
  EXPECT_EQ(first.body["data"]["updatedCount"], 4);
  auto again = call("POST", "/admin/notification-center/v1/notifications/read-all", body,
                    bearer(token, key));
  // The same key with the same body replays the first reply byte for byte.
  EXPECT_EQ(again.raw.body, first.raw.body);
  // The same key with a different body, one second earlier, is refused with 422.
  auto other = call("POST", "/admin/notification-center/v1/notifications/read-all",
                    Json{{"before", isoFromMs(kStart - 1000)}}, bearer(token, key));
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(other.body["error"]["code"], "IDEMPOTENCY_KEY_REUSED");
}

TEST_F(ServerFixture, RefusalsForMissingTokenPermissionAndHandler) {
  // No token gives 401; a user lacking communication-center.read gets 403 naming that code; a
  // known path with an unrouted method gives 405; an unknown path gives 404.
  EXPECT_EQ(call("GET", "/admin/users/me").status, 401);
  const auto token = login("auditor@krov.local");
  auto denied = call("POST", "/admin/communication-center/v1/realtime-ticket", nullptr,
                     bearer(login("finance@krov.local")));
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body["error"]["details"]["required"][0], "communication-center.read");
  EXPECT_EQ(call("DELETE", "/admin/users/me", nullptr, bearer(token)).status, 405);
  EXPECT_EQ(call("GET", "/admin/nothing-here", nullptr, bearer(token)).status, 404);
}

TEST_F(ServerFixture, DictionariesAnswerKnownCodesAndNameUnknownOnes) {
  const auto token = login("auditor@krov.local");
  // Codes match regardless of case: "order_status" comes back as ORDER_STATUS with its 16 items.
  auto ok = call("GET", "/admin/business-semantics/v1/dictionaries?codes=order_status,CURRENCY",
                 nullptr, bearer(token));
  ASSERT_EQ(ok.status, 200);
  const auto& dicts = ok.body["data"]["dictionaries"];
  ASSERT_EQ(dicts.size(), 2u);
  EXPECT_EQ(dicts[0]["code"], "ORDER_STATUS");
  EXPECT_EQ(dicts[0]["items"].size(), 16u);
  // Any unknown code fails the whole request with 404 and lists every unknown code, decoded, in
  // details; the quoted text is treated as a plain unknown code.
  auto missing = call("GET",
                      "/admin/business-semantics/v1/dictionaries?codes=ORDER_STATUS,NOPE,"
                      "X%27%20OR%201%3D1--",
                      nullptr, bearer(token));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["error"]["code"], "DICTIONARY_NOT_FOUND");
  EXPECT_EQ(missing.body["error"]["details"]["codes"], Json::array({"NOPE", "X' OR 1=1--"}));
}

// Seeding twice into separate stores with the same options and start time must give identical
// owner and provider rows.
TEST(Seed, DemoDataIsTheSameOnEveryRun) {
  auto peopleOf = [](const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<std::string> rows;
    {
      Database db((dir / "s.sqlite3").string());
      migrate(db);
      seedStore(db, SeedOptions{"demo", "KrovAdmin2026", kStart});
      auto st = db.prepare(
          "SELECT business_no || '|' || nickname || '|' || phone AS value FROM owners "
          "UNION ALL "
          "SELECT business_no || '|' || nickname || '|' || level || '|' || phone "
          "FROM service_providers");
      while (st.next()) rows.push_back(st.text("value"));
    }
    std::filesystem::remove_all(dir);
    return rows;
  };
  const auto first = peopleOf("krov-devapi-seed-a");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, peopleOf("krov-devapi-seed-b"));
  // The first owner row begins with business number V10001.
  EXPECT_EQ(first.front().substr(0, 6), "V10001");
}

}  // namespace
}  // namespace krov::devapi
