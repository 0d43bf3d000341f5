/*
 * Manages admin overrides of built-in error texts. catalogue() is the fixed list of definitions.
 * error_messages holds one row per definition key with the optional custom text, version and last
 * editor, and error_message_history keeps a snapshot per change. Patch and reset go through a
 * versioned Command that loads the row, checks expectedVersion, updates, reloads, then writes
 * history and an audit record in that order. withEffectiveText maps an outgoing failure back to
 * its definition and swaps in the custom text.
 */
#include "system/error_messages.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "app.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "store/versioned.h"
#include "system/audit.h"
#include "system/error_message_rules.h"

namespace krov::devapi::errors {
namespace {

// A category shown in the console; its type string must equal the type field of the catalogue
// entries it groups.
struct ErrorType {
  const char* type;
  const char* name;
  const char* description;
};

constexpr ErrorType kTypes[] = {
    {"AUTH", "登录与权限", "登录、会话、令牌和权限校验失败时的提示"},
    {"VALIDATION", "参数校验", "请求参数、正文格式和幂等键不符合要求时的提示"},
    {"ORDER", "订单", "订单、派单、验收和售后流程中的业务拒绝"},
    {"PAYMENT", "支付", "支付、退款、提现和结算流程中的业务拒绝"},
    {"SYSTEM", "系统", "服务可用性、接口版本和加密协议相关的提示"},
};

// Hands Command the table, its key column, and the codes and texts of its not-found and
// version-conflict refusals.
constexpr VersionedTable kMessages{"error_messages",
                                   "message_key",
                                   "messageKey",
                                   "ERROR_MESSAGE_NOT_FOUND",
                                   "错误提示不存在",
                                   "CONFIGURATION_VERSION_CONFLICT",
                                   "该文案已被其他管理员修改，请刷新后重试"};

// A custom text, when present, fully replaces the default.
std::string effectiveOf(const ErrorDefinition& d, const std::optional<std::string>& custom) {
  return custom ? *custom : d.defaultMessage;
}

// Merges the static definition with its stored row. customized is true exactly when custom_message
// is not null, and updatedAtBusiness is null for a row never edited.
Json messageJson(const ErrorDefinition& d, const Statement& row) {
  const auto custom = row.optText("custom_message");
  const auto updatedAt = row.optInteger("updated_at");
  return Json{{"messageKey", d.messageKey},
              {"code", d.code},
              {"httpStatus", d.httpStatus},
              {"type", d.type},
              {"defaultMessage", d.defaultMessage},
              {"customMessage", orNull(custom)},
              {"effectiveMessage", effectiveOf(d, custom)},
              {"customized", custom.has_value()},
              {"version", row.integer("version")},
              {"updatedAtBusiness", updatedAt ? Json(isoFromMs(*updatedAt)) : Json()},
              {"updatedByNameSnapshot", orNull(row.optText("updated_by_name"))},
              {"reason", orNull(row.optText("reason"))},
              {"allowedVariables", d.allowedVariables},
              {"requiredVariables", d.requiredVariables}};
}

constexpr const char* kColumns =
    "SELECT message_key, custom_message, version, updated_at, updated_by_name, reason "
    "FROM error_messages";

// Gives nothing both for a key outside the catalogue and for a catalogue key without a row, so an
// unseeded key reads as not found.
std::optional<Json> findMessage(Database& db, const std::string& key) {
  const auto* d = findDefinition(key);
  if (!d) return std::nullopt;
  auto st = db.prepare(std::string(kColumns) + " WHERE message_key = ?");
  st.bindAll(key);
  return st.next() ? std::optional(messageJson(*d, st)) : std::nullopt;
}

const ErrorType* findType(const std::string& type) {
  for (const auto& t : kTypes) {
    if (type == t.type) return &t;
  }
  return nullptr;
}

// For each category, counts its catalogue entries and how many have a stored custom text, one
// query per entry; a category with no entries reports zeros.
Result types(Context& ctx) {
  Json items = Json::array();
  for (const auto& t : kTypes) {
    std::int64_t total = 0, customized = 0;
    for (const auto& d : catalogue()) {
      if (d.type != t.type) continue;
      ++total;
      if (ctx.db.scalar("SELECT 1 FROM error_messages WHERE message_key = ? AND "
                        "custom_message IS NOT NULL",
                        d.messageKey)) {
        ++customized;
      }
    }
    items.push_back(Json{{"type", t.type},
                         {"name", t.name},
                         {"description", t.description},
                         {"total", total},
                         {"customized", customized}});
  }
  return Result::of(Json{{"items", std::move(items)}});
}

// Folds only ASCII letters, so Latin codes and keys match case-insensitively while Chinese text
// must match exactly.
bool containsFolded(const std::string& haystack, const std::string& needle) {
  auto fold = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  return fold(haystack).find(fold(needle)) != std::string::npos;
}

// totalPages rounds up: 25 items at page size 10 give 3 pages, and no items give 0.
Json pageData(Json items, std::int64_t total, const PageRequest& page) {
  return Json{{"items", std::move(items)},
              {"page", page.page},
              {"pageSize", page.pageSize},
              {"total", total},
              {"totalPages", (total + page.pageSize - 1) / page.pageSize}};
}

// Filters one category's catalogue entries in memory, then slices the matches for the page, so
// total counts every match and pages follow catalogue order.
Result messages(Context& ctx) {
  const auto& type = ctx.param("type");
  if (!findType(type)) throw notFound("ERROR_MESSAGE_TYPE_NOT_FOUND", "错误分类不存在");
  const auto page = parsePageRequest(ctx.request);
  const auto keyword = trim(ctx.request.queryValue("keyword").value_or(""));
  if (codePointCount(keyword) > 100) throw badRequest("VALIDATION_ERROR", "查询条件过长");
  const auto customizedFilter = ctx.request.queryValue("customized");
  // When given, customized must be exactly "true" or "false"; when absent, both kinds are listed.
  if (customizedFilter && *customizedFilter != "true" && *customizedFilter != "false") {
    throw badRequest("VALIDATION_ERROR", "customized 只能是 true 或 false");
  }
  std::vector<Json> matches;
  for (const auto& d : catalogue()) {
    if (d.type != type) continue;
    auto message = findMessage(ctx.db, d.messageKey);
    if (!message) continue;
    if (customizedFilter && (*customizedFilter == "true") != (*message)["customized"].get<bool>()) {
      continue;
    }
    if (!keyword.empty()) {
      const auto custom = (*message)["customMessage"];
      // The keyword may hit the code, the key, the default text or the custom text.
      if (!containsFolded(d.code, keyword) && !containsFolded(d.messageKey, keyword) &&
          !containsFolded(d.defaultMessage, keyword) &&
          !(custom.is_string() && containsFolded(custom.get<std::string>(), keyword))) {
        continue;
      }
    }
    matches.push_back(std::move(*message));
  }
  Json items = Json::array();
  const auto total = static_cast<std::int64_t>(matches.size());
  // With offset 10, size 10 and 14 matches, this takes matches 10 to 13. An offset past the end
  // gives an empty page with the full total.
  for (auto i = page.offset(); i < total && i < page.offset() + page.pageSize; ++i) {
    items.push_back(std::move(matches[static_cast<std::size_t>(i)]));
  }
  return Result::of(pageData(std::move(items), total, page));
}

Result message(Context& ctx) {
  auto found = findMessage(ctx.db, ctx.param("key"));
  if (!found) throw notFound(std::string(kMessages.notFoundCode), "错误提示不存在");
  return Result::of(std::move(*found));
}

// Only a catalogue key is accepted, though it need not have any history. Entries come newest first
// by insertion id.
Result history(Context& ctx) {
  const auto& key = ctx.param("key");
  if (!findDefinition(key)) throw notFound(std::string(kMessages.notFoundCode), "错误提示不存在");
  const auto page = parsePageRequest(ctx.request);
  const auto total =
      ctx.db.scalar("SELECT COUNT(*) FROM error_message_history WHERE message_key = ?", key)
          .value_or(0);
  auto st = ctx.db.prepare(
      "SELECT history_no, action, version, custom_message, default_message, effective_message, "
      "reason, request_id, updated_by_name, updated_at FROM error_message_history "
      "WHERE message_key = ? ORDER BY id DESC LIMIT ? OFFSET ?");
  st.bindAll(key, page.pageSize, page.offset());
  Json items = Json::array();
  while (st.next()) {
    items.push_back(Json{{"historyNo", st.text("history_no")},
                         {"action", st.text("action")},
                         {"version", st.integer("version")},
                         {"customMessage", orNull(st.optText("custom_message"))},
                         {"defaultMessage", st.text("default_message")},
                         {"effectiveMessage", st.text("effective_message")},
                         {"reason", st.text("reason")},
                         {"requestId", st.text("request_id")},
                         {"updatedByNameSnapshot", st.text("updated_by_name")},
                         {"updatedAtBusiness", isoFromMs(st.integer("updated_at"))}});
  }
  return Result::of(pageData(std::move(items), total, page));
}

// Snapshots the state read back after the change, so version and effective text are what was
// stored. The history number is EMH plus the first 12 characters of a new document id.
void recordHistory(Command& command, const std::string& action, const Json& after,
                   const std::string& reason) {
  const auto& scope = command.scope();
  command.db().run(
      "INSERT INTO error_message_history (history_no, message_key, action, version, "
      "custom_message, default_message, effective_message, reason, request_id, "
      "updated_by_name, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
      "EMH" + newDocumentId().substr(0, 12), command.key(), action,
      after["version"].get<std::int64_t>(),
      after["customMessage"].is_string() ? std::optional(after["customMessage"].get<std::string>())
                                         : std::nullopt,
      after["defaultMessage"].get<std::string>(), after["effectiveMessage"].get<std::string>(),
      reason, scope.requestId, scope.actorName, scope.nowMs);
}

// A text refusal the console shows as it stands.
ApiFailure textRefusal(const std::string& problem) {
  return unprocessable("ERROR_MESSAGE_TEXT_INVALID", problem);
}

// A missing or non-string reason is checked as empty and so refused by the length rule; the stored
// reason is the trimmed text.
std::string checkedReason(const BodyFields& f) {
  const auto& raw = f.raw("reason");
  const auto reason = raw.is_string() ? raw.get<std::string>() : std::string();
  if (const auto problem = reasonProblem(reason)) throw textRefusal(*problem);
  return trim(reason);
}

// Only text and version go into the audit summaries, which keeps definition fields out of every
// record.
Json auditSummary(const Json& message) {
  return Json{{"customMessage", message["customMessage"]},
              {"effectiveMessage", message["effectiveMessage"]},
              {"version", message["version"]}};
}

// The version check comes before text validation, so a client holding a stale version gets the
// conflict even when its text is bad.
Result patchMessage(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "customMessage", "reason"});
  const auto expected = f.requiredInteger("expectedVersion", 1, INT64_MAX);
  Command command(ctx.commandScope(), kMessages, ctx.param("key"));
  const auto before = command.load(findMessage);
  command.expectVersion(expected, before["version"].get<std::int64_t>());
  const auto& rawText = f.raw("customMessage");
  // A non-string customMessage is treated as empty and then refused by the length check.
  const auto text = trim(rawText.is_string() ? rawText.get<std::string>() : std::string());
  // d cannot be null here: load went through findMessage, which only finds catalogue keys.
  const auto* d = findDefinition(command.key());
  if (const auto problem = overrideProblem(text, d->allowedVariables, d->requiredVariables)) {
    throw textRefusal(*problem);
  }
  const auto reason = checkedReason(f);
  const auto& scope = command.scope();
  command.update("custom_message = ?, updated_at = ?, updated_by_name = ?, reason = ?", text,
                 scope.nowMs, scope.actorName, reason);
  // Reloading gives the row as stored after the update, which the response, history and audit all
  // use.
  auto after = command.load(findMessage);
  recordHistory(command, "UPDATE", after, reason);
  command.audit(AuditEntry{"ERROR_MESSAGE", "ERROR_MESSAGE_UPDATED", "ERROR_MESSAGE", "", reason,
                           auditSummary(before), auditSummary(after)});
  return Result::of(std::move(after));
}

// Clears the custom text so the default applies again. A reason is still required, and resetting
// an uncustomized message still writes history and an audit record.
Result resetMessage(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "reason"});
  const auto expected = f.requiredInteger("expectedVersion", 1, INT64_MAX);
  Command command(ctx.commandScope(), kMessages, ctx.param("key"));
  const auto before = command.load(findMessage);
  command.expectVersion(expected, before["version"].get<std::int64_t>());
  const auto reason = checkedReason(f);
  const auto& scope = command.scope();
  command.update("custom_message = NULL, updated_at = ?, updated_by_name = ?, reason = ?",
                 scope.nowMs, scope.actorName, reason);
  auto after = command.load(findMessage);
  recordHistory(command, "RESET", after, reason);
  command.audit(AuditEntry{"ERROR_MESSAGE", "ERROR_MESSAGE_RESET", "ERROR_MESSAGE", "", reason,
                           auditSummary(before), auditSummary(after)});
  return Result::of(std::move(after));
}

}  // namespace

// Each entry gives key, code, HTTP status, category, default text, allowed variables and required
// variables. A variable may be allowed without being required, as orderNo is. Changing a default
// text changes which failures definitionOf recognizes.
const std::vector<ErrorDefinition>& catalogue() {
  static const std::vector<ErrorDefinition> entries = {
      {"auth.login.failed", "LOGIN_FAILED", 400, "AUTH", "账号或密码错误", {}, {}},
      {"auth.session.expired", "UNAUTHORIZED", 401, "AUTH", "登录状态已失效，请重新登录", {}, {}},
      {"auth.permission.denied", "FORBIDDEN", 403, "AUTH", "当前账号没有操作权限", {}, {}},
      {"auth.admin.registered",
       "ADMIN_ALREADY_REGISTERED",
       403,
       "AUTH",
       "系统已存在管理员，请直接登录",
       {},
       {}},
      {"auth.realtime.ticket",
       "REALTIME_TICKET_INVALID",
       401,
       "AUTH",
       "实时连接票据无效或已过期",
       {},
       {}},
      {"validation.body.invalid",
       "INVALID_BODY",
       400,
       "VALIDATION",
       "请求正文必须是 JSON 对象",
       {},
       {}},
      {"validation.json.invalid",
       "INVALID_JSON",
       400,
       "VALIDATION",
       "请求正文不是有效的 JSON",
       {},
       {}},
      {"validation.request.invalid",
       "VALIDATION_ERROR",
       400,
       "VALIDATION",
       "请求参数不正确",
       {},
       {}},
      {"validation.idempotency.reused",
       "IDEMPOTENCY_KEY_REUSED",
       422,
       "VALIDATION",
       "该幂等键已用于不同的请求内容",
       {},
       {}},
      {"validation.idempotency.running",
       "IDEMPOTENCY_IN_PROGRESS",
       409,
       "VALIDATION",
       "相同请求正在处理中，请稍后查看结果",
       {},
       {}},
      {"validation.payload.large", "PAYLOAD_TOO_LARGE", 413, "VALIDATION", "请求正文过大", {}, {}},
      {"order.not_found", "ORDER_NOT_FOUND", 404, "ORDER", "订单不存在或已被删除", {}, {}},
      {"order.version.conflict",
       "ORDER_VERSION_CONFLICT",
       409,
       "ORDER",
       "订单已被更新，请刷新后重试",
       {},
       {}},
      {"order.after_sale.not_found",
       "AFTER_SALE_NOT_FOUND",
       404,
       "ORDER",
       "售后工单不存在",
       {},
       {}},
      {"order.quote.not_found", "QUOTE_NOT_FOUND", 404, "ORDER", "报价不存在", {}, {}},
      {"order.provider.not_found",
       "SERVICE_PROVIDER_NOT_FOUND",
       404,
       "ORDER",
       "打手不存在",
       {},
       {}},
      {"order.status.blocked",
       "ORDER_STATUS_CONFLICT",
       409,
       "ORDER",
       "订单 {{orderNo}} 当前状态不允许该操作",
       {"orderNo"},
       {}},
      {"payment.withdrawal.limit",
       "WITHDRAWAL_LIMIT_EXCEEDED",
       422,
       "PAYMENT",
       "单笔提现不能超过 {{limitYuan}} 元",
       {"limitYuan"},
       {"limitYuan"}},
      {"payment.password.invalid",
       "PAYMENT_PASSWORD_INVALID",
       422,
       "PAYMENT",
       "支付密码不正确，请重新输入",
       {},
       {}},
      {"payment.retry.later",
       "PAYMENT_CHANNEL_BUSY",
       503,
       "PAYMENT",
       "支付通道繁忙，请 {{retryAfterSeconds}} 秒后重试",
       {"retryAfterSeconds"},
       {"retryAfterSeconds"}},
      {"system.internal", "INTERNAL_ERROR", 500, "SYSTEM", "服务暂时不可用，请稍后重试", {}, {}},
      {"system.route.missing", "ROUTE_NOT_FOUND", 404, "SYSTEM", "请求的资源不存在", {}, {}},
      {"system.method.unsupported",
       "METHOD_NOT_ALLOWED",
       405,
       "SYSTEM",
       "请求方法不受支持，请确认后端版本与接口地址",
       {},
       {}},
      {"system.encryption.required",
       "API_ENCRYPTION_REQUIRED",
       426,
       "SYSTEM",
       "接口需要启用加密协议",
       {},
       {}},
      {"system.outbox.not_dead",
       "OUTBOX_EVENT_NOT_DEAD",
       409,
       "SYSTEM",
       "只有投递失败的事件可以重试，请刷新后查看最新状态",
       {},
       {}},
  };
  return entries;
}

const ErrorDefinition* findDefinition(const std::string& messageKey) {
  for (const auto& d : catalogue()) {
    if (d.messageKey == messageKey) return &d;
  }
  return nullptr;
}

// Matches a failure to a definition by code and text: the failure carries either the default text
// or the default filled from the failure's details. For ORDER_STATUS_CONFLICT with details
// {"orderNo": "X1"}, the filled default must equal the message exactly. The first match in
// catalogue order wins, and other wording stays unmatched.
const ErrorDefinition* definitionOf(const ApiFailure& failure) {
  for (const auto& d : catalogue()) {
    if (d.code != failure.code()) continue;
    if (d.defaultMessage == failure.message() ||
        fillTemplate(d.defaultMessage, failure.details()) == failure.message()) {
      return &d;
    }
  }
  return nullptr;
}

// Inserts a row for each definition and leaves existing rows untouched, so running it at every
// start keeps overrides and adds rows for new keys.
void seedErrorMessages(Database& db) {
  for (const auto& d : catalogue()) {
    db.run("INSERT INTO error_messages (message_key) VALUES (?) ON CONFLICT DO NOTHING",
           d.messageKey);
  }
}

// Runs only while history is empty. It sets version 2 and writes a history entry directly, outside
// Command, dated and given the request id seed-240 to line up with the demo audit record of the
// same override.
void seedDemoErrorMessages(Database& db, std::int64_t nowMs) {
  if (db.scalar("SELECT 1 FROM error_message_history LIMIT 1")) return;
  const std::string key = "order.not_found";
  const std::string text = "订单不存在或已归档，请返回列表刷新后再试";
  const std::string reason = "订单被归档后客服常被追问，补充操作指引";
  const auto at = nowMs - 240 * 60'000;
  db.run(
      "UPDATE error_messages SET custom_message = ?, version = 2, updated_at = ?, "
      "updated_by_name = '岚澈', reason = ? WHERE message_key = ?",
      text, at, reason, key);
  db.run(
      "INSERT INTO error_message_history (history_no, message_key, action, version, "
      "custom_message, default_message, effective_message, reason, request_id, "
      "updated_by_name, updated_at) VALUES (?,?,'UPDATE',2,?,?,?,?,'seed-240','岚澈',?)",
      "EMH" + newDocumentId().substr(0, 12), key, text, findDefinition(key)->defaultMessage, text,
      reason, at);
}

// Returns the failure unchanged when it maps to no definition or the definition has no custom
// text. Otherwise it builds a new failure with the same status, code and details, and the custom
// text filled from those details. The original headers are then copied over one by one.
ApiFailure withEffectiveText(Database& db, const ApiFailure& failure) {
  const auto* d = definitionOf(failure);
  if (!d) return failure;
  auto st = db.prepare(
      "SELECT custom_message FROM error_messages WHERE message_key = ? AND "
      "custom_message IS NOT NULL");
  st.bindAll(d->messageKey);
  if (!st.next()) return failure;
  ApiFailure effective(failure.status(), failure.code(),
                       fillTemplate(st.text("custom_message"), failure.details()),
                       failure.details());
  for (const auto& [name, value] : failure.headers()) effective.withHeader(name, value);
  return effective;
}

// Reading needs either the read or the manage permission; patch and reset need manage.
void registerHandlers(App& app) {
  auto& d = app.dispatcher();
  const auto reader = Access::anyOf({"error-message.read", "error-message.manage"});
  d.add("errorMessageGetTypes", {reader, types});
  d.add("errorMessageGetMessages", {reader, messages});
  d.add("errorMessageGet", {reader, message});
  d.add("errorMessageGetHistory", {reader, history});
  d.add("errorMessagePatch", {Access::allOf({"error-message.manage"}), patchMessage});
  d.add("errorMessageReset", {Access::allOf({"error-message.manage"}), resetMessage});
}

}  // namespace krov::devapi::errors
