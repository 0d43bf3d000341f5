/*
 * Handles fund transfers out of a provider's wallet, either to another provider's wallet or to the
 * platform, along with the payment password each admin sets. `createTransfer` checks the parties
 * and the source balance. It then uses settings to decide whether a second review is needed and
 * inserts the transfer row. After that it either freezes the amount or moves it at once.
 * `decideTransfer`, run by a different admin, either completes the frozen move or releases it
 * back. Every balance change goes through `book`, so each one leaves a ledger entry. The payment
 * password check counts wrong attempts and locks the password after too many.
 */
#include "payments/transfer_store.h"

#include <algorithm>

#include "accounts/passwords.h"
#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "payments/payment_rules.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::payments {

// Tells `Command` in `decideTransfer` which table and key column to use, and which not-found and
// version-conflict errors to raise.
const VersionedTable kTransferTable{"fund_transfers",
                                    "document_id",
                                    "documentId",
                                    "FUND_TRANSFER_NOT_FOUND",
                                    "资金划转不存在",
                                    "FUND_TRANSFER_VERSION_CONFLICT",
                                    "资金划转已被其他管理员处理，请刷新后重试"};

namespace {

// The source account is an inner join because every transfer has one. The destination account and
// both provider joins are LEFT joins, because a platform transfer has no destination account.
// Callers append their own WHERE clause.
constexpr const char* kColumns = R"sql(
SELECT t.id, t.document_id, t.transfer_no, t.destination_type, t.amount_minor,
  t.dual_approval_threshold_minor_snapshot, t.status, t.reason, t.decision_reason,
  t.initiated_by_admin_id, t.initiated_by_admin_name, t.initiated_at, t.reviewed_by_admin_name,
  t.reviewed_at, t.version, t.source_account_id, t.destination_account_id,
  sa.account_no AS source_account_no, ssp.business_no AS source_no,
  ssp.nickname AS source_name,
  da.account_no AS destination_account_no, dsp.business_no AS destination_no,
  dsp.nickname AS destination_name
FROM fund_transfers t
JOIN wallet_accounts sa ON sa.id = t.source_account_id
LEFT JOIN service_providers ssp ON ssp.id = sa.service_provider_id
LEFT JOIN wallet_accounts da ON da.id = t.destination_account_id
LEFT JOIN service_providers dsp ON dsp.id = da.service_provider_id)sql";

// `prefix` selects either the source_ or the destination_ column group. The name and provider
// number may be null, but the account number is required.
Json party(const Statement& st, const char* prefix) {
  const std::string p(prefix);
  return Json{{"displayName", orNull(st.optText(p + "_name"))},
              {"serviceProviderNo", orNull(st.optText(p + "_no"))},
              {"accountNo", st.text(p + "_account_no")}};
}

// Amounts and the admin id are sent as strings. The allowed actions are derived from the status
// alone.
Json transferJson(const Statement& st) {
  const auto reviewedAt = st.optInteger("reviewed_at");
  return Json{{"documentId", st.text("document_id")},
              {"transferNo", st.text("transfer_no")},
              {"source", party(st, "source")},
              {"destinationType", st.text("destination_type")},
              {"destination",
               st.isNull("destination_account_id") ? Json(nullptr) : party(st, "destination")},
              {"amountMinor", std::to_string(st.integer("amount_minor"))},
              {"dualApprovalThresholdMinorSnapshot",
               std::to_string(st.integer("dual_approval_threshold_minor_snapshot"))},
              {"status", st.text("status")},
              {"reason", st.text("reason")},
              {"decisionReason", orNull(st.optText("decision_reason"))},
              {"initiatedByAdminId", std::to_string(st.integer("initiated_by_admin_id"))},
              {"initiatedByAdminName", st.text("initiated_by_admin_name")},
              {"initiatedAt", isoFromMs(st.integer("initiated_at"))},
              {"reviewedByAdminName", orNull(st.optText("reviewed_by_admin_name"))},
              {"reviewedAt", reviewedAt ? Json(isoFromMs(*reviewedAt)) : Json(nullptr)},
              {"version", st.integer("version")},
              {"availableActions", transferActions(st.text("status"))}};
}

// Holds the raw row ids and names that the ledger bookings need; these are not part of the JSON
// view.
struct Internal {
  std::int64_t id = 0, sourceAccountId = 0, amountMinor = 0, initiatorId = 0;
  std::optional<std::int64_t> destinationAccountId;
  std::string transferNo, sourceName, destinationName;
};

// A missing source or destination provider name falls back to a fixed label. A platform transfer
// has no destination provider, so it always gets the destination fallback.
Internal internalOf(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kColumns) + " WHERE t.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) throw notFound("FUND_TRANSFER_NOT_FOUND", "资金划转不存在");
  return Internal{st.integer("id"),
                  st.integer("source_account_id"),
                  st.integer("amount_minor"),
                  st.integer("initiated_by_admin_id"),
                  st.optInteger("destination_account_id"),
                  st.text("transfer_no"),
                  st.optText("source_name").value_or("打手"),
                  st.optText("destination_name").value_or("平台")};
}

struct ProviderRow {
  std::int64_t id = 0;
  std::string name;
};

// `what` names the missing party in the not-found message, so the caller can tell the source from
// the recipient.
ProviderRow providerByDocumentId(Database& db, const std::string& documentId, const char* what) {
  auto st = db.prepare("SELECT id, nickname FROM service_providers WHERE document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) throw notFound("SERVICE_PROVIDER_NOT_FOUND", std::string(what) + "不存在");
  return ProviderRow{st.integer("id"), st.text("nickname")};
}

// Moves a held or available amount out of the source and into the receiving provider.
void completeMove(Database& db, const Internal& t, bool held, const std::string& reason,
                  std::int64_t nowMs) {
  // When `held` is true, the amount was frozen at creation, so it leaves through the frozen
  // balance. Otherwise it leaves through the available balance. For example, a held 1000 books
  // available 0 and frozen -1000.
  book(db,
       LedgerMove{t.sourceAccountId, "FUND_TRANSFER_OUT",
                  "资金划转至" + t.destinationName + "：" + reason, held ? 0 : -t.amountMinor,
                  held ? -t.amountMinor : 0, "FUND_TRANSFER", t.transferNo},
       nowMs);
  // A platform transfer has no destination account, so only the outgoing entry is booked.
  if (t.destinationAccountId) {
    book(db,
         LedgerMove{*t.destinationAccountId, "FUND_TRANSFER_IN",
                    "收到" + t.sourceName + "的资金划转：" + reason, t.amountMinor, 0,
                    "FUND_TRANSFER", t.transferNo},
         nowMs);
  }
}

std::string lockText(std::int64_t lockedUntil, std::int64_t nowMs) {
  // Rounds the time left up to whole minutes, with a minimum of 1. For example, 61000 ms left
  // gives (61000+59999)/60000 = 2. A lock ending exactly now gives 0, which is raised to 1.
  const auto minutes = std::max<std::int64_t>(1, (lockedUntil - nowMs + 59'999) / 60'000);
  return "支付密码已锁定，请 " + std::to_string(minutes) + " 分钟后重试";
}

}  // namespace

// With no row, the admin has never set a password. `activeLock` decides whether a stored lock
// still counts at `nowMs`.
Json paymentPasswordStatus(Database& db, std::int64_t adminId, std::int64_t nowMs) {
  auto st = db.prepare(
      "SELECT failed_attempts, locked_until FROM admin_payment_passwords "
      "WHERE user_id = ?");
  st.bindAll(adminId);
  if (!st.next()) return Json{{"configured", false}, {"lockedUntil", nullptr}};
  const auto lock =
      activeLock(PasswordLock{st.integer("failed_attempts"), st.optInteger("locked_until")}, nowMs);
  return Json{{"configured", true}, {"lockedUntil", lock ? Json(isoFromMs(*lock)) : Json(nullptr)}};
}

// The lock is checked before the password, so a locked password is refused even when it is
// correct. The refusal is returned rather than thrown, after the new attempt count has been
// written.
std::optional<ApiFailure> checkPaymentPassword(Database& db, std::int64_t adminId,
                                               const std::string& password, std::int64_t nowMs) {
  auto st = db.prepare(
      "SELECT password_hash, failed_attempts, locked_until "
      "FROM admin_payment_passwords WHERE user_id = ?");
  st.bindAll(adminId);
  if (!st.next()) {
    return unprocessable("PAYMENT_PASSWORD_NOT_SET", "请先设置当前管理员的支付密码");
  }
  const PasswordLock lock{st.integer("failed_attempts"), st.optInteger("locked_until")};
  const auto hash = st.text("password_hash");
  if (const auto until = activeLock(lock, nowMs)) {
    return ApiFailure(423, "PAYMENT_PASSWORD_LOCKED", lockText(*until, nowMs),
                      Json{{"lockedUntil", isoFromMs(*until)}});
  }
  // Input that is not in payment-password form short-circuits before hashing, but it still counts
  // as a wrong attempt.
  if (isPaymentPassword(password) && verifyPassword(hash, password)) {
    db.run(
        "UPDATE admin_payment_passwords SET failed_attempts = 0, locked_until = NULL "
        "WHERE user_id = ?",
        adminId);
    return std::nullopt;
  }
  const auto maxFailures =
      configuration::configurationInteger(db, "SECURITY_ACCOUNT", "paymentPasswordMaxFailures");
  const auto lockMinutes =
      configuration::configurationInteger(db, "SECURITY_ACCOUNT", "paymentPasswordLockMinutes");
  // `afterWrongPassword` turns the current count and lock, plus the configured limits, into the
  // next stored state.
  const auto next = afterWrongPassword(lock, maxFailures, lockMinutes, nowMs);
  db.run(
      "UPDATE admin_payment_passwords SET failed_attempts = ?, locked_until = ? "
      "WHERE user_id = ?",
      next.failedAttempts, next.lockedUntil, adminId);
  if (next.lockedUntil) {
    return ApiFailure(423, "PAYMENT_PASSWORD_LOCKED",
                      "支付密码错误次数过多，已锁定 " + std::to_string(lockMinutes) + " 分钟",
                      Json{{"lockedUntil", isoFromMs(*next.lockedUntil)}});
  }
  // For example, with 5 allowed failures, the second wrong attempt reports 3 tries left.
  return unprocessable(
      "PAYMENT_PASSWORD_INCORRECT",
      "支付密码错误，还可尝试 " + std::to_string(maxFailures - next.failedAttempts) + " 次");
}

// Field checks run first, before the login password is verified against `admin_users`. The upsert
// then stores the new hash and clears any failure count and lock. The response is the fresh
// status.
Json setPaymentPassword(const CommandScope& scope, const Json& body) {
  BodyFields f(body, {"currentAdminPassword", "paymentPassword", "paymentPasswordConfirmation"});
  const auto login = f.requiredString("currentAdminPassword", 256);
  const auto password = f.requiredString("paymentPassword", 64);
  const auto confirmation = f.requiredString("paymentPasswordConfirmation", 64);
  if (login.empty()) throw badRequest("VALIDATION_ERROR", "请输入当前管理员登录密码");
  if (!isPaymentPassword(password)) {
    throw badRequest("VALIDATION_ERROR", "新支付密码必须是 6 位数字");
  }
  if (password != confirmation) throw badRequest("VALIDATION_ERROR", "两次输入的支付密码不一致");
  auto& db = scope.db;
  auto st = db.prepare("SELECT password_hash FROM admin_users WHERE id = ?");
  st.bindAll(scope.actorId);
  // A missing admin row and a null hash are treated the same as a wrong login password.
  const auto hash = st.next() ? st.optText("password_hash") : std::nullopt;
  if (!hash || !verifyPassword(*hash, login)) {
    throw unprocessable("ADMIN_PASSWORD_INCORRECT", "当前管理员登录密码不正确");
  }
  // This is read before the upsert, so the audit can tell a first set from a reset.
  const bool existed =
      db.scalar("SELECT 1 FROM admin_payment_passwords WHERE user_id = ?", scope.actorId)
          .has_value();
  db.run(
      "INSERT INTO admin_payment_passwords (user_id, password_hash, failed_attempts, "
      "locked_until, updated_at) VALUES (?1, ?2, 0, NULL, ?3) ON CONFLICT (user_id) DO UPDATE "
      "SET password_hash = ?2, failed_attempts = 0, locked_until = NULL, updated_at = ?3",
      scope.actorId, hashPassword(password), scope.nowMs);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"PAYMENT", existed ? "PAYMENT_PASSWORD_RESET" : "PAYMENT_PASSWORD_SET",
                         "admin-payment-password", std::to_string(scope.actorId), std::nullopt,
                         nullptr, nullptr},
              scope.requestId, scope.nowMs);
  return paymentPasswordStatus(db, scope.actorId, scope.nowMs);
}

// The count query and the page query share the same filter and bound values. The count query needs
// no joins, because every filter refers only to `t`. The time bounds are inclusive. The id
// tie-breaker keeps the page order stable when transfers share a start time.
Page listTransfers(Database& db, const TransferFilter& filter, const PageRequest& page) {
  SqlWhere where;
  if (filter.transferNo) {
    where.add("t.transfer_no LIKE ? ESCAPE '\\'", {containsPattern(*filter.transferNo)});
  }
  if (filter.status) where.add("t.status = ?", {*filter.status});
  if (filter.destinationType) where.add("t.destination_type = ?", {*filter.destinationType});
  if (filter.fromMs) where.add("t.initiated_at >= ?", {*filter.fromMs});
  if (filter.toMs) where.add("t.initiated_at <= ?", {*filter.toMs});
  Page out;
  auto count = db.prepare("SELECT COUNT(*) AS total FROM fund_transfers t" + where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  auto st = db.prepare(std::string(kColumns) + where.sql() +
                       " ORDER BY t.initiated_at DESC, t.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) out.items.push_back(transferJson(st));
  return out;
}

std::optional<Json> findTransfer(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kColumns) + " WHERE t.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return transferJson(st);
}

// Checks only the shape of the body. The payment password must be present, but its value is
// neither kept nor verified here.
TransferInput readTransferInput(const Json& body) {
  BodyFields f(body, {"sourceServiceProviderId", "destinationType", "destinationServiceProviderId",
                      "amountMinor", "reason", "paymentPassword"});
  TransferInput in;
  in.sourceProviderId = f.requiredString("sourceServiceProviderId", 64);
  in.destinationType = f.requiredString("destinationType", 32);
  if (in.destinationType != "SERVICE_PROVIDER" && in.destinationType != "PLATFORM") {
    throw badRequest("VALIDATION_ERROR", "收款方类型只能是 SERVICE_PROVIDER 或 PLATFORM");
  }
  // An explicit null destination id is treated the same as an absent one.
  if (f.has("destinationServiceProviderId") && !f.raw("destinationServiceProviderId").is_null()) {
    in.destinationProviderId = f.requiredString("destinationServiceProviderId", 64);
  }
  if (in.destinationType == "SERVICE_PROVIDER" && !in.destinationProviderId) {
    throw badRequest("VALIDATION_ERROR", "请选择收款打手");
  }
  if (in.destinationType == "PLATFORM" && in.destinationProviderId) {
    throw badRequest("VALIDATION_ERROR", "划转至平台时不能指定收款打手");
  }
  const auto amount = parseAmountMinor(f.requiredString("amountMinor", 32));
  if (!amount || *amount <= 0) {
    throw badRequest("VALIDATION_ERROR", "请输入大于 0 且最多两位小数的金额");
  }
  in.amountMinor = *amount;
  // The length is counted in code points after trimming, so multi-byte characters count as one
  // each.
  in.reason = trim(f.requiredString("reason", 4000));
  const auto length = codePointCount(in.reason);
  if (length < 5 || length > 200) throw badRequest("REASON_INVALID", "划转原因需填写 5-200 个字符");
  f.requiredString("paymentPassword", 64);
  return in;
}

// The balance check here gives a clear error before any write. `book` still enforces its own
// non-negative guard.
Json createTransfer(const CommandScope& scope, const TransferInput& in) {
  auto& db = scope.db;
  const auto source = providerByDocumentId(db, in.sourceProviderId, "划出打手");
  std::optional<ProviderRow> destination;
  if (in.destinationProviderId) {
    destination = providerByDocumentId(db, *in.destinationProviderId, "收款打手");
    if (destination->id == source.id) {
      throw unprocessable("FUND_TRANSFER_SAME_PARTY", "划出与收款打手不能相同");
    }
  }
  const auto sourceWallet = walletOfProvider(db, source.id);
  // When the source provider has no wallet, the error reports an available balance of 0.
  if (!sourceWallet || sourceWallet->availableMinor < in.amountMinor) {
    throw unprocessable(
        "FUND_TRANSFER_INSUFFICIENT_BALANCE", "划出打手可用余额不足",
        Json{{"availableMinor", std::to_string(sourceWallet ? sourceWallet->availableMinor : 0)}});
  }
  std::optional<std::int64_t> destinationAccount;
  // The recipient's wallet is opened on demand, so a provider without a wallet can still receive a
  // transfer.
  if (destination) destinationAccount = providerWalletOpened(db, destination->id, scope.nowMs).id;

  const auto thresholdValue =
      configuration::configurationValue(db, "PAYMENT_SETTLEMENT", "dualApprovalThresholdMinor");
  // A threshold setting that cannot be parsed becomes 0.
  const auto threshold = parseAmountMinor(thresholdValue.get<std::string>()).value_or(0);
  const auto operations =
      configuration::configurationValue(db, "PAYMENT_SETTLEMENT", "dualApprovalOperations");
  const bool listed = operations.is_array() && std::find(operations.begin(), operations.end(),
                                                         "FUND_TRANSFER") != operations.end();
  // The transfer is held when `transferNeedsSecondReview` says so, based on the amount, the
  // threshold and whether FUND_TRANSFER is listed.
  const bool held = transferNeedsSecondReview(in.amountMinor, threshold, listed);

  const auto no = nextSerialNo(db, "fund_transfers", "FT");
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO fund_transfers (document_id, transfer_no, source_account_id, destination_type, "
      "destination_account_id, amount_minor, dual_approval_threshold_minor_snapshot, status, "
      "reason, initiated_by_admin_id, initiated_by_admin_name, initiated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      documentId, no, sourceWallet->id, in.destinationType, destinationAccount, in.amountMinor,
      threshold, held ? "PENDING_SECOND" : "COMPLETED", in.reason, scope.actorId, scope.actorName,
      scope.nowMs);
  // The row is read back so that the ledger descriptions can use the joined party names and the
  // account ids.
  const auto t = internalOf(db, documentId);
  // A hold moves the amount from available into frozen. For example, 5000 books available -5000
  // and frozen +5000, so the source balance cannot be spent elsewhere while the review is pending.
  if (held) {
    book(db,
         LedgerMove{t.sourceAccountId, "FUND_TRANSFER_HOLD", "资金划转待复核冻结：" + in.reason,
                    -in.amountMinor, in.amountMinor, "FUND_TRANSFER", no},
         scope.nowMs);
  } else {
    completeMove(db, t, false, in.reason, scope.nowMs);
  }
  auto after = *findTransfer(db, documentId);
  recordAudit(
      db, scope.actorId, scope.actorName,
      AuditEntry{"PAYMENT", "FUND_TRANSFER_CREATED", "fund-transfer", documentId, in.reason,
                 nullptr, Json{{"status", after["status"]}, {"amountMinor", after["amountMinor"]}}},
      scope.requestId, scope.nowMs);
  return after;
}

// Steps run in order: load, version check, status check, and a check that the reviewer is not the
// initiator. Only then do the status update and the ledger booking happen. Approval passes the
// original reason to the ledger. Rejection books the reviewer's reason.
Json decideTransfer(const CommandScope& scope, const std::string& documentId,
                    const std::string& action, const std::string& reason,
                    std::int64_t expectedVersion) {
  Command command(scope, kTransferTable, documentId);
  const auto before = command.load(findTransfer);
  command.expectVersion(expectedVersion, before["version"].get<std::int64_t>());
  command.require(transferDecisionRefusal(before["status"].get<std::string>()));
  auto& db = command.db();
  const auto t = internalOf(db, documentId);
  command.require(
      dutyConflict(t.initiatorId, scope.actorId, "资金划转复核必须由发起人以外的管理员完成"));
  // Any action other than "SECOND_APPROVE" is handled as a rejection.
  const bool approve = action == "SECOND_APPROVE";
  command.update("status = ?, decision_reason = ?, reviewed_by_admin_name = ?, reviewed_at = ?",
                 approve ? "COMPLETED" : "REJECTED", reason, scope.actorName, scope.nowMs);
  if (approve) {
    completeMove(db, t, true, before["reason"].get<std::string>(), scope.nowMs);
  } else {
    // Rejection reverses the hold. The amount goes back from frozen to available.
    book(db,
         LedgerMove{t.sourceAccountId, "FUND_TRANSFER_RELEASE",
                    "资金划转被驳回，冻结金额退回：" + reason, t.amountMinor, -t.amountMinor,
                    "FUND_TRANSFER", t.transferNo},
         scope.nowMs);
  }
  auto after = command.load(findTransfer);
  command.audit(AuditEntry{"PAYMENT", approve ? "FUND_TRANSFER_APPROVED" : "FUND_TRANSFER_REJECTED",
                           "fund-transfer", "", reason, Json{{"status", before["status"]}},
                           Json{{"status", after["status"]}}});
  return after;
}

}  // namespace krov::devapi::payments
