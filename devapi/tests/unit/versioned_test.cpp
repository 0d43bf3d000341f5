#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app.h"
#include "http/body_fields.h"
#include "store/versioned.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

constexpr std::int64_t kStart = 1'797'400'000'000;
// A catalogue write the tests stand in for; its real handler does not matter here.
constexpr const char* kWriteKey = "catalogPackageFieldsReorder";
constexpr const char* kWritePath = "/esports/v1/packages/";
constexpr const char* kPolicy = "admin_get_admin_esports_v1_orders";

// These not-found and conflict codes and messages are what the refusals below return, and the 404
// details carry the key under "operationId".
constexpr VersionedTable kPolicies{"encryption_policies", "operation_id",
                                   "operationId",         "TEST_POLICY_NOT_FOUND",
                                   "策略不存在",          "TEST_POLICY_VERSION_CONFLICT",
                                   "策略版本已变化"};

// Frames a signed-in admin's socket received, and whether the write they announce was visible
// to another connection (that is, committed) when each frame went out.
class RecordingSocket : public RealtimeConnection {
 public:
  // Opens its own connection on the store file, separate from the App's.
  explicit RecordingSocket(std::string storePath) : store_(std::move(storePath)) {}
  void send(std::string frame) override {
    frames.push_back(std::move(frame));
    // That separate connection sees only committed rows, so a count of 1 at send time shows the
    // write committed first.
    committedRows.push_back(store_.scalar("SELECT COUNT(*) FROM notifications").value_or(0));
  }
  void close() override {}

  std::vector<std::string> frames;
  std::vector<std::int64_t> committedRows;

 private:
  Database store_;
};

// How the stand-in handler behaves after it has queued its event.
enum class Then { Succeed, FailAfterWrite, BumpMeanwhile };

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("krov-devapi-command-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    Settings s;
    s.dataDir = dir_.string();
    // A minimal seed and a frozen clock, with test control on for the /dev/v1/admins call below.
    s.seed = "minimal";
    s.testControl = true;
    app_ = std::make_unique<App>(s, [] { return kStart; });
    // Creates an admin holding only api-encryption.manage, then signs in as them and keeps the
    // token and user id.
    ASSERT_EQ(call("POST", "/dev/v1/admins",
                   Json{{"email", "writer@krov.local"},
                        {"password", "Writer-2026-pass"},
                        {"permissionCodes", {"api-encryption.manage"}}})
                  .first,
              200);
    const auto login = call("POST", "/admin/login",
                            Json{{"email", "writer@krov.local"}, {"password", "Writer-2026-pass"}});
    token_ = login.second["data"]["token"];
    userId_ = *app_->db().scalar("SELECT id FROM admin_users WHERE email = 'writer@krov.local'");
    socket_ = std::make_shared<RecordingSocket>(app_->storePath());
    // Attached to the writer's user id before any write, so every announcement to them is
    // recorded.
    app_->hub().attach(userId_, socket_);
    // Registers standIn under kWriteKey, so requests to that key's route run it.
    app_->dispatcher().add(kWriteKey,
                           {Access::signedIn(), [this](Context& ctx) { return standIn(ctx); }});
  }
  void TearDown() override {
    socket_.reset();
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A versioned write on a policy that also announces a notification to its author.
  Result standIn(Context& ctx) {
    // Any body field other than expectedVersion and reason is refused.
    BodyFields f(ctx.body, {"expectedVersion", "reason"});
    Command command(ctx.commandScope(), kPolicies, kPolicy);
    // Reasons must be 5 to 20 characters after trimming: four characters and 21 are refused, a
    // padded six-character reason is accepted.
    const auto reason = command.reason(f, 5, 20);
    const auto before = command.load([](Database& db, const std::string& key) {
      return db.scalar("SELECT version FROM encryption_policies WHERE operation_id = ?", key);
    });
    // Written before the version check, so every refusal case also shows the notification rolled
    // back and never announced.
    createPersonalNotification(ctx, ctx.user().userId,
                               Json{{"title", "策略"}, {"summary", "已改"}});
    // expectedVersion must lie in 1..1000 and equal the loaded version, or the table's conflict
    // code is returned.
    command.expectVersion(f.requiredInteger("expectedVersion", 1, 1000), before);
    if (then_ == Then::BumpMeanwhile) {
      // Bumps the row through the App between check and update, so the update meets a changed
      // version and refuses with the same conflict.
      ctx.app.db().run(
          "UPDATE encryption_policies SET version = version + 1 WHERE operation_id = ?", kPolicy);
    }
    command.update("last_change_reason = ?", reason);
    command.audit(AuditEntry{"TEST", "UPDATE_POLICY", "API_ENCRYPTION_POLICY", "", reason,
                             Json{{"version", before}}, Json{{"version", before + 1}}});
    // Throws after update and audit have run, so nothing may survive the rollback.
    if (then_ == Then::FailAfterWrite) throw unprocessable("TEST_REFUSED", "稍后被拒绝");
    return Result::of(Json{{"version", before + 1}});
  }

  std::pair<int, Json> call(const std::string& method, const std::string& target,
                            const Json& body = nullptr) {
    Request r;
    r.method = method;
    r.target = target;
    r.remoteAddress = "127.0.0.1";
    if (!token_.empty()) r.headers.emplace_back("authorization", "Bearer " + token_);
    if (!body.is_null()) r.body = body.dump();
    auto reply = app_->dispatcher().handle(std::move(r));
    return {reply.status, Json::parse(reply.body, nullptr, false)};
  }

  std::pair<int, Json> write(std::int64_t expectedVersion) {
    return call("POST", std::string(kWritePath) + "p-1/fields/reorder",
                Json{{"expectedVersion", expectedVersion}, {"reason", "调整字段顺序"}});
  }

  // -1 marks a query that returned no value.
  std::int64_t count(const std::string& sql) { return app_->db().scalar(sql).value_or(-1); }
  std::int64_t policyVersion() {
    // Dereferences without a check, so the policy row must exist.
    return *app_->db().scalar("SELECT version FROM encryption_policies WHERE operation_id = ?",
                              kPolicy);
  }

  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
  std::string token_;
  std::int64_t userId_ = 0;
  std::shared_ptr<RecordingSocket> socket_;
  Then then_ = Then::Succeed;
};

TEST_F(CommandTest, AWriteOnTheCurrentVersionBumpsItAuditsAndAnnouncesAfterCommit) {
  const auto version = policyVersion();
  const auto [status, body] = write(version);
  ASSERT_EQ(status, 200) << body.dump();
  EXPECT_EQ(policyVersion(), version + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE module = 'TEST' AND target_id = '" +
                  std::string(kPolicy) +
                  "' AND before_summary IS NOT NULL AND "
                  "after_summary IS NOT NULL"),
            1);
  ASSERT_EQ(socket_->frames.size(), 1u);
  EXPECT_NE(socket_->frames[0].find("notification.created"), std::string::npos);
  // Another connection already saw the notification when its event went out.
  EXPECT_EQ(socket_->committedRows[0], 1);
}

TEST_F(CommandTest, RefusalsWriteNothingAndAnnounceNothing) {
  const auto version = policyVersion();
  const struct {
    const char* name;
    Then then;
    std::int64_t expectedVersion;
    int status;
    const char* code;
  } cases[] = {
      {"stale expectedVersion", Then::Succeed, version + 1, 409, "TEST_POLICY_VERSION_CONFLICT"},
      {"changed between check and update", Then::BumpMeanwhile, version, 409,
       "TEST_POLICY_VERSION_CONFLICT"},
      {"refused after every write", Then::FailAfterWrite, version, 422, "TEST_REFUSED"},
  };
  // The cases share one fixture in order, so each must leave the version unchanged for the next;
  // then_ carries the chosen behaviour into standIn.
  for (const auto& c : cases) {
    then_ = c.then;
    const auto [status, body] = write(c.expectedVersion);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(body["error"]["code"], c.code) << c.name;
    EXPECT_EQ(policyVersion(), version) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE module = 'TEST'"), 0) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 0) << c.name;
    EXPECT_TRUE(socket_->frames.empty()) << c.name;
  }
}

TEST_F(CommandTest, UnknownRecordsAndBadReasonsAreRefusedWithTheCallersCodes) {
  const auto reason = [&](const std::string& text) {
    return call("POST", std::string(kWritePath) + "p-1/fields/reorder",
                Json{{"expectedVersion", policyVersion()}, {"reason", text}});
  };
  EXPECT_EQ(reason("四个字啊").second["error"]["code"], "REASON_INVALID");
  EXPECT_EQ(reason(std::string(21, 'x')).second["error"]["code"], "REASON_INVALID");
  EXPECT_EQ(reason("  五个字的原因  ").first, 200);

  // With the row gone, load refuses with 404 before the expected version (1 here) is compared.
  app_->db().run("DELETE FROM encryption_policies WHERE operation_id = ?", kPolicy);
  const auto [status, body] = write(1);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body["error"]["code"], "TEST_POLICY_NOT_FOUND");
  EXPECT_EQ(body["error"]["details"]["operationId"], kPolicy);
}

TEST(HandlerRegistration, AKeyOutsideTheCatalogueStopsTheStart) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("krov-devapi-keys-" + std::to_string(::getpid()));
  Settings s;
  s.dataDir = dir.string();
  s.seed = "minimal";
  {
    // The App lives in its own block so it is destroyed before its directory is removed.
    App app(s, [] { return kStart; });
    try {
      // A misspelt key outside the catalogue makes add throw a runtime_error quoting the key and
      // naming contract/operations.json.
      app.dispatcher().add("ordersLsit", {Access::signedIn(), [](Context&) { return Result{}; }});
      FAIL() << "an unknown key was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("\"ordersLsit\""), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("contract/operations.json"), std::string::npos);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace krov::devapi
