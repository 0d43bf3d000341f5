// Error text rules (the case table the console shares), the outbox delivery and retry rules,
// the audit writer's business targets and the seeded encryption policies.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "crypto/policies.h"
#include "store/schema.h"
#include "system/audit.h"
#include "system/error_message_rules.h"
#include "system/error_messages.h"
#include "system/outbox_store.h"

namespace krov::devapi {
namespace {

Json loadCases() {
  // KROV_ERROR_MESSAGE_CASES is a file path fixed at build time; parsing throws if the file is
  // missing or malformed.
  std::ifstream in(KROV_ERROR_MESSAGE_CASES);
  return Json::parse(in);
}

// Converts a JSON array of strings, throwing on any other element type.
std::vector<std::string> strings(const Json& list) { return list.get<std::vector<std::string>>(); }

TEST(ErrorMessageRules, SharedOverrideCasesGiveTheSameFirstProblem) {
  const auto cases = loadCases().at("override");
  // The size floor stops the loop passing vacuously on a truncated case file.
  ASSERT_GT(cases.size(), 10u);
  for (const auto& c : cases) {
    const auto problem = errors::overrideProblem(
        c.at("text").get<std::string>(), strings(c.at("allowed")), strings(c.at("required")));
    const auto& expected = c.at("problem");
    // A null expected problem and a nullopt result both become "ok", so passing cases compare
    // equal too.
    EXPECT_EQ(problem.value_or("ok"), expected.is_null() ? "ok" : expected.get<std::string>())
        << c.at("name").get<std::string>();
  }
}

TEST(ErrorMessageRules, SharedReasonCases) {
  for (const auto& c : loadCases().at("reason")) {
    auto reason = c.at("reason").get<std::string>();
    // A reason written as "@N" stands for N 'x' characters, so length limits are tested without
    // long literals; "@21" becomes 21 x's.
    if (reason.rfind('@', 0) == 0) reason = std::string(std::stoul(reason.substr(1)), 'x');
    const auto& expected = c.at("problem");
    EXPECT_EQ(errors::reasonProblem(reason).value_or("ok"),
              expected.is_null() ? "ok" : expected.get<std::string>())
        << c.at("name").get<std::string>();
  }
}

TEST(ErrorMessageRules, FillsKnownVariablesAndKeepsTheRest) {
  const Json details{{"orderNo", "KR1"}, {"limit", 3}};
  // A numeric detail is written as its digits; a placeholder with no matching detail stays as it
  // is.
  EXPECT_EQ(errors::fillTemplate("订单 {{orderNo}} 超过 {{limit}} 次 {{other}}", details),
            "订单 KR1 超过 3 次 {{other}}");
}

class SystemStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh in-memory store, migrated and then seeded with the error-message
    // rows.
    migrate(db_);
    errors::seedErrorMessages(db_);
  }
  Database db_{":memory:"};
};

TEST_F(SystemStore, AFailureTakesItsOverrideOnlyWhenOneIsWritten) {
  const ApiFailure login(400, "LOGIN_FAILED", "账号或密码错误");
  // With no custom_message the failure keeps its own text; once one is written for
  // auth.login.failed it replaces that text.
  EXPECT_EQ(errors::withEffectiveText(db_, login).message(), "账号或密码错误");
  db_.run("UPDATE error_messages SET custom_message = ? WHERE message_key = ?", "登录信息不正确",
          "auth.login.failed");
  EXPECT_EQ(errors::withEffectiveText(db_, login).message(), "登录信息不正确");
  // The same code with another text is not this entry.
  const ApiFailure other(400, "LOGIN_FAILED", "另一种拒绝");
  EXPECT_EQ(errors::withEffectiveText(db_, other).message(), "另一种拒绝");
  // A templated entry is found by its filled default and filled again from the details.
  db_.run("UPDATE error_messages SET custom_message = ? WHERE message_key = ?",
          "支付繁忙，{{retryAfterSeconds}} 秒后再试", "payment.retry.later");
  const ApiFailure busy(503, "PAYMENT_CHANNEL_BUSY", "支付通道繁忙，请 30 秒后重试",
                        Json{{"retryAfterSeconds", 30}});
  EXPECT_EQ(errors::withEffectiveText(db_, busy).message(), "支付繁忙，30 秒后再试");
}

TEST_F(SystemStore, DeliveryPublishesOrMarksDeadAtTheTypesMaximum) {
  // The demo outbox seeded at 10,000,000 already holds dead events; every event is then reset to
  // PENDING with no attempts, and only PAYMENT_SUCCEEDED is made to fail.
  outbox::seedDemoOutbox(db_, 10'000'000);
  const auto dead = outbox::countDeadEvents(db_);
  EXPECT_GT(dead, 0);
  db_.run("UPDATE outbox_events SET status = 'PENDING', attempts = 0");
  db_.run("INSERT INTO outbox_failing_types (event_type) VALUES ('PAYMENT_SUCCEEDED')");
  const auto paymentMax = outbox::maximumAttempts(db_, "PAYMENT_SUCCEEDED");
  const auto plainMax = outbox::maximumAttempts(db_, "ORDER_COMPLETED");
  EXPECT_GE(paymentMax, plainMax);
  // For a paymentMax of 5 this runs passes 1 to 4: the other events publish and the failing one
  // stays below its maximum, so none is dead yet. Expecting all but one published means the demo
  // outbox holds one PAYMENT_SUCCEEDED event.
  for (std::int64_t pass = 1; pass < paymentMax; ++pass) outbox::deliverPending(db_, 20'000'000);
  EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM outbox_events WHERE status = 'PUBLISHED'"),
            db_.scalar("SELECT COUNT(*) FROM outbox_events").value_or(0) - 1);
  EXPECT_EQ(outbox::countDeadEvents(db_), 0);
  // One more pass reaches the maximum: the event turns DEAD with attempts equal to paymentMax.
  outbox::deliverPending(db_, 30'000'000);
  EXPECT_EQ(outbox::countDeadEvents(db_), 1);
  EXPECT_EQ(db_.scalar("SELECT attempts FROM outbox_events WHERE status = 'DEAD'"), paymentMax);
}

TEST(OutboxRules, OnlyADeadEventCanBeRetried) {
  // Each non-DEAD status gets a 409 refusal coded OUTBOX_EVENT_NOT_DEAD; DEAD alone gets none.
  for (const auto* status : {"PENDING", "PROCESSING", "PUBLISHED"}) {
    const auto refusal = outbox::retryRefusal(status);
    ASSERT_TRUE(refusal) << status;
    EXPECT_EQ(refusal->code(), "OUTBOX_EVENT_NOT_DEAD");
    EXPECT_EQ(refusal->status(), 409);
  }
  EXPECT_FALSE(outbox::retryRefusal("DEAD"));
}

TEST_F(SystemStore, AuditRecordsCarryNumbersLabelsAndBusinessTargets) {
  // This owner row lets the second case resolve own-1 to its business number.
  db_.run(
      "INSERT INTO owners (document_id, business_no, nickname, phone, created_at) "
      "VALUES ('own-1', 'V10001', '老板', '13800000000', 1)");
  struct Case {
    AuditEntry entry;
    std::optional<std::string> businessNo;
    std::optional<std::string> documentId;
    std::optional<std::string> typeLabel;
  };
  // A configuration-domain target uses its target id as business number and has no document id; an
  // owner target gets its business number looked up by document id; a missing order keeps its
  // document id without a number; an unrecognised target type gets no label.
  const std::vector<Case> cases = {
      {AuditEntry{"CONFIGURATION", "UPDATE_DOMAIN", "CONFIGURATION_DOMAIN", "CATALOG", "r", nullptr,
                  nullptr},
       "CATALOG", std::nullopt, "配置域"},
      {AuditEntry{"ACCOUNT", "X", "owner", "own-1", "r", nullptr, nullptr}, "V10001", "own-1",
       "老板"},
      {AuditEntry{"ORDER", "X", "order", "missing", "r", nullptr, nullptr}, std::nullopt, "missing",
       "订单"},
      {AuditEntry{"CATALOG", "X", "some-thing", "doc-9", "r", nullptr, nullptr}, std::nullopt,
       "doc-9", std::nullopt},
  };
  for (const auto& c : cases) {
    recordAudit(db_, 1, "管理员", c.entry, "req", 5);
    // Reads back the newest row, the one this case just wrote.
    auto st = db_.prepare(
        "SELECT audit_no, target_business_no, target_document_id, target_type_label FROM "
        "audit_logs ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.text("audit_no").substr(0, 3), "AUD");
    EXPECT_EQ(st.optText("target_business_no"), c.businessNo) << c.entry.targetType;
    EXPECT_EQ(st.optText("target_document_id"), c.documentId) << c.entry.targetType;
    EXPECT_EQ(st.optText("target_type_label"), c.typeLabel) << c.entry.targetType;
  }
}

TEST(EncryptionPolicies, UploadsAreLockedByTheirContractMarkOnly) {
  Database db(":memory:");
  migrate(db);
  const auto operations = contractOperations();
  seedEncryptionPolicies(db, operations, 0);
  int uploads = 0;
  for (const auto& op : operations.all()) {
    if (!op.upload) continue;
    ++uploads;
    // Every upload-marked operation must come out locked; the file access-URL operation below
    // stays unlocked, since only the contract's upload mark locks.
    EXPECT_EQ(
        db.scalar("SELECT locked FROM encryption_policies WHERE operation_id = ?", op.operationId),
        1)
        << op.key;
  }
  EXPECT_EQ(uploads, 6);
  EXPECT_EQ(db.scalar("SELECT locked FROM encryption_policies WHERE operation_id = ?",
                      "admin_get_admin_esports_v1_files_fileId_access_url"),
            0);
  // No SIGNED_EXTERNAL policy may be unlocked or require encryption.
  EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM encryption_policies WHERE mode = 'SIGNED_EXTERNAL' "
                      "AND (locked = 0 OR encryption_required = 1)"),
            0);
}

}  // namespace
}  // namespace krov::devapi
