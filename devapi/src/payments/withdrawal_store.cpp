/*
 * Keeps withdrawal requests and their effects on wallet balances. requestWithdrawal inserts a
 * request and holds its amount by moving it from available to frozen. decideWithdrawal moves a
 * request through first approval, optional second approval or rejection. settlePayout records the
 * channel's outcome. Every money step goes through `book`: a rejection or failed payout returns
 * the frozen amount to available, and a paid one removes it from frozen. API reads use the joined
 * column list and withdrawalJson, while internalOf reads the raw ids and amount that ledger moves
 * and the duty check need.
 */
#include "payments/withdrawal_store.h"

#include <algorithm>
#include <limits>

#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::payments {

// Describes the withdrawals table for Command: its key column and field, and the codes and
// messages used when a row is missing or its version or state has moved.
const VersionedTable kWithdrawalTable{"withdrawals",
                                      "document_id",
                                      "documentId",
                                      "WITHDRAWAL_NOT_FOUND",
                                      "提现申请不存在",
                                      "WITHDRAWAL_STATE_CONFLICT",
                                      "提现状态或版本已变化，请刷新后重新核对"};

namespace {

// Upper bound for expectedVersion, so a client-sent version outside the int32 range is refused by
// requiredInteger instead of being compared.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

// Each withdrawal row joined with its wallet. The wallet points at either an owner or a provider,
// so the requester's number and name come from whichever of the two left joins matched.
constexpr const char* kColumns = R"sql(
SELECT w.id, w.document_id, w.withdrawal_no, w.status, w.approval_mode, w.approval_stage,
  w.amount_minor, w.fee_amount_minor, w.fee_rate_bps_snapshot, w.net_amount_minor,
  w.payout_identity_masked, w.requested_at, w.reviewed_at, w.first_approved_by_admin_id,
  w.first_approved_by_name, w.first_approved_at, w.second_approved_by_name,
  w.second_approved_at, w.reviewed_by_name, w.review_note, w.paid_at, w.failed_at,
  w.channel_transfer_no, w.failure_code, w.failure_message, w.version, w.account_id,
  a.account_no, a.owner_type,
  COALESCE(o.business_no, sp.business_no) AS requester_no,
  COALESCE(o.nickname, sp.nickname) AS requester_name
FROM withdrawals w
JOIN wallet_accounts a ON a.id = w.account_id
LEFT JOIN owners o ON o.id = a.owner_id
LEFT JOIN service_providers sp ON sp.id = a.service_provider_id)sql";

// An optional epoch-millisecond column as an ISO string, or JSON null when the column is NULL.
Json optTime(const Statement& st, const char* column) {
  const auto ms = st.optInteger(column);
  return ms ? Json(isoFromMs(*ms)) : Json(nullptr);
}

// Rebuilds the state triple from a withdrawal's JSON. A null approvalStage becomes the empty
// string, matching what withdrawalJson builds from the row.
WithdrawalState stateOf(const Json& w) {
  return WithdrawalState{w["status"], w["approvalMode"],
                         w["approvalStage"].is_null() ? "" : w["approvalStage"].get<std::string>()};
}

// Amounts are emitted as decimal strings, while the fee rate and version stay numbers.
// availableActions is derived from the same status, mode and stage shown in the object.
Json withdrawalJson(const Statement& st) {
  const auto stage = st.optText("approval_stage");
  const WithdrawalState state{st.text("status"), st.text("approval_mode"), stage.value_or("")};
  Json requester = nullptr;
  // requester stays null when neither the joined owner row nor the provider row supplied a
  // business number.
  if (auto no = st.optText("requester_no")) {
    requester = Json{{"businessNo", *no},
                     {"username", orNull(st.optText("requester_name"))},
                     {"accountType", st.text("owner_type")}};
  }
  return Json{{"documentId", st.text("document_id")},
              {"withdrawalNo", st.text("withdrawal_no")},
              {"status", state.status},
              {"approvalMode", state.mode},
              {"approvalStage", orNull(stage)},
              {"requester", std::move(requester)},
              {"account", Json{{"accountNo", st.text("account_no")}}},
              {"ownerType", st.text("owner_type")},
              {"amountMinor", std::to_string(st.integer("amount_minor"))},
              {"feeAmountMinor", std::to_string(st.integer("fee_amount_minor"))},
              {"feeRateBpsSnapshot", st.integer("fee_rate_bps_snapshot")},
              {"netAmountMinor", std::to_string(st.integer("net_amount_minor"))},
              {"payoutIdentityMasked", st.text("payout_identity_masked")},
              {"requestedAt", isoFromMs(st.integer("requested_at"))},
              {"reviewedAt", optTime(st, "reviewed_at")},
              {"firstApprovedByNameSnapshot", orNull(st.optText("first_approved_by_name"))},
              {"firstApprovedAt", optTime(st, "first_approved_at")},
              {"secondApprovedByNameSnapshot", orNull(st.optText("second_approved_by_name"))},
              {"secondApprovedAt", optTime(st, "second_approved_at")},
              {"reviewedByNameSnapshot", orNull(st.optText("reviewed_by_name"))},
              {"reviewNote", orNull(st.optText("review_note"))},
              {"paidAt", optTime(st, "paid_at")},
              {"failedAt", optTime(st, "failed_at")},
              {"channelTransferNo", orNull(st.optText("channel_transfer_no"))},
              {"failureCode", orNull(st.optText("failure_code"))},
              {"failureMessage", orNull(st.optText("failure_message"))},
              {"version", st.integer("version")},
              {"availableActions", withdrawalActions(state)}};
}

// Fields the API JSON does not carry: the row id, wallet id and amount used to book ledger moves,
// and the first approver's admin id for the separation-of-duties check.
struct Internal {
  std::int64_t id = 0, accountId = 0, amountMinor = 0;
  std::optional<std::int64_t> firstApproverId;
  std::string withdrawalNo;
};

// `where` is a clause from this file with one placeholder, bound to `key`. An unmatched key throws
// 404 WITHDRAWAL_NOT_FOUND.
Internal internalOf(Database& db, const std::string& where, const std::string& key) {
  auto st = db.prepare(
      "SELECT id, account_id, amount_minor, first_approved_by_admin_id, withdrawal_no "
      "FROM withdrawals WHERE " +
      where);
  st.bindAll(key);
  if (!st.next()) throw notFound("WITHDRAWAL_NOT_FOUND", "提现申请不存在");
  return Internal{st.integer("id"), st.integer("account_id"), st.integer("amount_minor"),
                  st.optInteger("first_approved_by_admin_id"), st.text("withdrawal_no")};
}

// The field is accepted up to 20000 before trimming, then limited to 2000 code points after it. An
// absent or all-blank note yields nullopt and is stored as NULL.
std::optional<std::string> reviewNote(const BodyFields& f) {
  const auto note = f.optionalString("reviewNote", 20000);
  if (!note) return std::nullopt;
  auto trimmed = trim(*note);
  if (codePointCount(trimmed) > 2000) {
    throw badRequest("VALIDATION_ERROR", "内容不能超过 2000 个字符");
  }
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// Keeps the first three and last four characters, so "13812345678" becomes "138****5678". Anything
// shorter than seven characters becomes "***".
std::string maskedIdentity(const std::string& phone) {
  if (phone.size() < 7) return "***";
  return phone.substr(0, 3) + "****" + phone.substr(phone.size() - 4);
}

// Undoes a hold by moving the full amount from frozen back to available under the withdrawal's
// number. For example, 10000 takes frozen down by 10000 and raises available by 10000.
void release(Database& db, const Internal& w, const std::string& why, std::int64_t nowMs) {
  book(db,
       LedgerMove{w.accountId, "WITHDRAWAL_RELEASE", why, w.amountMinor, -w.amountMinor,
                  "WITHDRAWAL", w.withdrawalNo},
       nowMs);
}

}  // namespace

// Three amounts are stored as strings and parsed to minor units. A missing, non-string or
// unparsable amount throws logic_error, so a broken setting stops the operation instead of
// defaulting.
WithdrawalPolicy withdrawalPolicy(Database& db) {
  using configuration::configurationInteger;
  using configuration::configurationValue;
  const auto money = [&](const char* key) {
    const auto value = configurationValue(db, "PAYMENT_SETTLEMENT", key);
    const auto parsed =
        value.is_string() ? parseAmountMinor(value.get<std::string>()) : std::nullopt;
    if (!parsed) throw std::logic_error(std::string("unreadable setting ") + key);
    return *parsed;
  };
  const auto operations = configurationValue(db, "PAYMENT_SETTLEMENT", "dualApprovalOperations");
  // listed is true only when dualApprovalOperations is an array containing "WITHDRAWAL"; any other
  // shape counts as not listed.
  const bool listed = operations.is_array() && std::find(operations.begin(), operations.end(),
                                                         "WITHDRAWAL") != operations.end();
  // Arguments are positional into WithdrawalPolicy, so their order must match its fields.
  return WithdrawalPolicy{money("withdrawalAutoApprovalThresholdMinor"),
                          money("dualApprovalThresholdMinor"), listed,
                          configurationInteger(db, "PAYMENT_SETTLEMENT", "withdrawalFeeRateBps"),
                          money("minimumWithdrawalMinor")};
}

Page listWithdrawals(Database& db, const WithdrawalFilter& filter, const PageRequest& page) {
  // Each filter adds one ANDed condition. The same clause and values feed both the count and the
  // page query, so total matches the rows being paged.
  SqlWhere where;
  if (filter.withdrawalNo) {
    where.add("w.withdrawal_no LIKE ? ESCAPE '\\'", {containsPattern(*filter.withdrawalNo)});
  }
  if (filter.status) where.add("w.status = ?", {*filter.status});
  if (filter.ownerType) where.add("a.owner_type = ?", {*filter.ownerType});
  if (filter.approvalMode) where.add("w.approval_mode = ?", {*filter.approvalMode});
  if (filter.fromMs) where.add("w.requested_at >= ?", {*filter.fromMs});
  if (filter.toMs) where.add("w.requested_at <= ?", {*filter.toMs});
  Page out;
  // The count joins wallet_accounts too, because the ownerType condition refers to `a`.
  auto count = db.prepare(
      "SELECT COUNT(*) AS total FROM withdrawals w JOIN wallet_accounts a ON a.id = w.account_id" +
      where.sql());
  count.bindValues(where.values());
  out.total = count.next() ? count.integer("total") : 0;
  // Newest request first, with id as tie-breaker so rows with equal timestamps keep a stable order
  // across pages. The LIMIT and OFFSET values are appended after the filter values.
  auto st = db.prepare(std::string(kColumns) + where.sql() +
                       " ORDER BY w.requested_at DESC, w.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  while (st.next()) out.items.push_back(withdrawalJson(st));
  return out;
}

std::optional<Json> findWithdrawal(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kColumns) + " WHERE w.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return withdrawalJson(st);
}

// Validates the body, checks the version and whether the action is allowed in the current state,
// then writes the new state and any ledger move, reloads and audits. The body may carry only
// expectedVersion plus either reason (REJECT) or reviewNote (other actions).
Json decideWithdrawal(const CommandScope& scope, const std::string& documentId,
                      const std::string& action, const Json& body) {
  const bool reject = action == "REJECT";
  BodyFields f(body, reject ? std::initializer_list<const char*>{"expectedVersion", "reason"}
                            : std::initializer_list<const char*>{"expectedVersion", "reviewNote"});
  const auto expected = f.requiredInteger("expectedVersion", 1, kMaxVersion);
  // A rejection requires a reason within the 5 and 3000 bounds, while approvals take an optional
  // trimmed note.
  const auto note = reject ? std::optional(requireReason(f, "reason", 5, 3000)) : reviewNote(f);
  Command command(scope, kWithdrawalTable, documentId);
  const auto before = command.load(findWithdrawal);
  // The version is checked before the state rule, so a stale client is stopped here even when its
  // action would also be refused.
  command.expectVersion(expected, before["version"].get<std::int64_t>());
  command.require(withdrawalDecisionRefusal(stateOf(before), action));
  auto& db = command.db();
  // The raw ids and amount are read only after the checks pass, through the command's own database
  // handle.
  const auto w = internalOf(db, "document_id = ?", documentId);
  const auto now = scope.nowMs;
  const auto& name = scope.actorName;
  std::string auditAction;
  if (action == "APPROVE") {
    const auto policy = withdrawalPolicy(db);
    // When a second review is needed only the stage advances to PENDING_SECOND. The status is left
    // as it was, and no reviewer or reviewed_at is recorded yet.
    if (withdrawalNeedsSecondReview(w.amountMinor, policy)) {
      command.update(
          "approval_stage = 'PENDING_SECOND', first_approved_by_admin_id = ?, "
          "first_approved_by_name = ?, first_approved_at = ?, review_note = ?",
          scope.actorId, name, now, note);
    } else {
      // A single approval finishes the review: the admin is recorded as both first approver and
      // reviewer, and the stage is cleared.
      command.update(
          "status = 'PAYOUT_PENDING', approval_stage = NULL, first_approved_by_admin_id = ?, "
          "first_approved_by_name = ?, first_approved_at = ?, reviewed_by_name = ?, "
          "reviewed_at = ?, review_note = ?",
          scope.actorId, name, now, name, now, note);
    }
    auditAction = "WITHDRAWAL_APPROVED";
  } else if (action == "SECOND_APPROVE") {
    // The second approver must be a different admin from the recorded first approver.
    // dutyConflict's refusal goes through command.require like the state check.
    command.require(dutyConflict(w.firstApproverId, scope.actorId,
                                 "提现独立复核必须由第一位审批人以外的管理员完成"));
    // COALESCE keeps the first approver's note when the second approver sends none.
    command.update(
        "status = 'PAYOUT_PENDING', approval_stage = NULL, second_approved_by_name = ?, "
        "second_approved_at = ?, reviewed_by_name = ?, reviewed_at = ?, "
        "review_note = COALESCE(?, review_note)",
        name, now, name, now, note);
    auditAction = "WITHDRAWAL_SECOND_APPROVED";
  } else {
    // Otherwise the withdrawal is rejected. The reason becomes review_note, and the held amount is
    // released back to the available balance within the same command.
    command.update(
        "status = 'REJECTED', approval_stage = NULL, reviewed_by_name = ?, reviewed_at = ?, "
        "review_note = ?",
        name, now, note);
    release(db, w, "提现驳回，冻结金额退回可用余额", now);
    auditAction = "WITHDRAWAL_REJECTED";
  }
  // Reloaded after the writes, so the response and audit show the new status, stage and version.
  auto after = command.load(findWithdrawal);
  // Only status and stage are audited, and the reason text is attached only for rejections.
  command.audit(
      AuditEntry{"PAYMENT", auditAction, "withdrawal", "", reject ? note : std::nullopt,
                 Json{{"status", before["status"]}, {"approvalStage", before["approvalStage"]}},
                 Json{{"status", after["status"]}, {"approvalStage", after["approvalStage"]}}});
  return after;
}

// Looks up the requester by business number, checks the wallet and the minimum, inserts the
// request and books the hold. The amount is held at once, even while approval is still pending.
Json requestWithdrawal(Database& db, const std::string& businessNo, std::int64_t amountMinor,
                       std::int64_t nowMs) {
  std::optional<WalletAccount> wallet;
  std::string phone;
  // Numbers starting with 'V' are looked up among owners. Every other number, an empty one
  // included, is looked up among service providers.
  const bool owner = !businessNo.empty() && businessNo.front() == 'V';
  {
    auto st = db.prepare(std::string("SELECT id, phone FROM ") +
                         (owner ? "owners" : "service_providers") + " WHERE business_no = ?");
    st.bindAll(businessNo);
    if (!st.next())
      throw notFound("ACCOUNT_NOT_FOUND", "账户不存在", Json{{"businessNo", businessNo}});
    phone = st.text("phone");
    wallet = owner ? walletOfOwner(db, st.integer("id")) : walletOfProvider(db, st.integer("id"));
  }
  // No wallet is opened here, so a requester without one is refused.
  if (!wallet) throw unprocessable("WALLET_NOT_PROVISIONED", "该账户尚未开通钱包");
  const auto policy = withdrawalPolicy(db);
  if (amountMinor < policy.minimumMinor) {
    throw unprocessable("WITHDRAWAL_AMOUNT_TOO_SMALL", "提现金额低于最低提现金额");
  }
  // In AUTO mode the row starts at PAYOUT_PENDING with reviewed_at set to now and no stage.
  // Otherwise it starts at PENDING_APPROVAL with stage PENDING_FIRST.
  const auto mode = withdrawalMode(amountMinor, policy);
  // The net amount stored is amount minus fee. The fee rate is snapshotted on the row, so later
  // setting changes do not alter this request.
  const auto fee = feeOf(amountMinor, policy.feeRateBps);
  // The serial number is taken before the insert, because nextSerialNo derives it from the table's
  // next row id.
  const auto no = nextSerialNo(db, "withdrawals", "WD");
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO withdrawals (document_id, withdrawal_no, account_id, status, approval_mode, "
      "approval_stage, amount_minor, fee_amount_minor, fee_rate_bps_snapshot, net_amount_minor, "
      "payout_identity_masked, requested_at, reviewed_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      documentId, no, wallet->id, mode == "AUTO" ? "PAYOUT_PENDING" : "PENDING_APPROVAL", mode,
      mode == "AUTO" ? std::nullopt : std::optional<std::string>("PENDING_FIRST"), amountMinor, fee,
      policy.feeRateBps, amountMinor - fee, maskedIdentity(phone), nowMs,
      mode == "AUTO" ? std::optional(nowMs) : std::nullopt);
  // The hold moves the full amount from available to frozen. book refuses with 422
  // WALLET_BALANCE_INSUFFICIENT when available is smaller than the amount.
  book(db,
       LedgerMove{wallet->id, "WITHDRAWAL_HOLD", "提现申请冻结", -amountMinor, amountMinor,
                  "WITHDRAWAL", no},
       nowMs);
  return *findWithdrawal(db, documentId);
}

Json settlePayout(Database& db, const std::string& withdrawalNo, const std::string& outcome,
                  const std::optional<std::string>& failureCode,
                  const std::optional<std::string>& failureMessage, std::int64_t nowMs) {
  // An unknown number gives 404 before the outcome is validated.
  const auto w = internalOf(db, "withdrawal_no = ?", withdrawalNo);
  if (outcome != "PAID" && outcome != "FAILED") {
    throw badRequest("VALIDATION_ERROR", "outcome 只能是 PAID 或 FAILED");
  }
  std::int64_t changed = 0;
  if (outcome == "PAID") {
    // The conditional UPDATE both checks and claims the row: a second report for the same
    // withdrawal changes no row and ends in the conflict below, so the ledger move runs at most
    // once. The transfer number is a fixed prefix, then the withdrawal number after its first two
    // characters, then nowMs modulo 100000.
    changed = db.run(
        "UPDATE withdrawals SET status = 'PAID', paid_at = ?, channel_transfer_no = ?, "
        "version = version + 1 WHERE id = ? AND status = 'PAYOUT_PENDING'",
        nowMs, "2088" + w.withdrawalNo.substr(2) + std::to_string(nowMs % 100000), w.id);
    if (changed == 1) {
      // On a paid payout the full held amount leaves frozen and available stays as it is, so the
      // wallet loses the whole amount, fee included.
      book(db,
           LedgerMove{w.accountId, "WITHDRAWAL_DEBIT", "提现打款成功", 0, -w.amountMinor,
                      "WITHDRAWAL", w.withdrawalNo},
           nowMs);
    }
  } else {
    // A missing failure code or message falls back to a fixed default.
    changed = db.run(
        "UPDATE withdrawals SET status = 'FAILED', failed_at = ?, failure_code = ?, "
        "failure_message = ?, version = version + 1 WHERE id = ? AND status = 'PAYOUT_PENDING'",
        nowMs, failureCode.value_or("PAYEE_ACCOUNT_INVALID"),
        failureMessage.value_or("收款账户状态异常"), w.id);
    if (changed == 1) release(db, w, "提现打款失败，冻结金额退回可用余额", nowMs);
  }
  // Reached when the row was not PAYOUT_PENDING, in which case no ledger move was booked.
  if (changed != 1) {
    throw conflict("WITHDRAWAL_STATE_CONFLICT", "只有待打款的提现可以登记渠道结果");
  }
  // The document id is re-read by row id so the full joined JSON can be returned.
  auto st = db.prepare("SELECT document_id FROM withdrawals WHERE id = ?");
  st.bindAll(w.id);
  st.next();
  return *findWithdrawal(db, st.text("document_id"));
}

}  // namespace krov::devapi::payments
