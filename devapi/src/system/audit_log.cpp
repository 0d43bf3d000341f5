// The audit log: the list of audit records with its filters, and its export as a workbook.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app.h"
#include "configuration/store.h"
#include "core/iso_time.h"
#include "core/workbook.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "store/where.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

// Column list shared by the list and the export. The alias a is what auditFilter's conditions
// refer to, and the count queries use the same alias so one SqlWhere fits both.
constexpr const char* kColumns =
    "SELECT a.audit_no, a.created_at, a.actor_type, a.actor_name, a.module, a.action, "
    "a.action_label, a.target_type, a.target_type_label, a.target_business_no, "
    "a.target_document_id, a.reason, a.request_id, a.before_summary, a.after_summary "
    "FROM audit_logs a";

// Summaries are stored as JSON text; this parses them back so responses carry objects. Text that
// fails the non-throwing parse comes back as a JSON string, and a missing summary as JSON null.
Json summaryOf(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto parsed = Json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? Json(*text) : parsed;
}

// Nullable columns go through optText and orNull so an absent value becomes JSON null. The actor
// name is the one stored when the record was written, hence the snapshot key.
Json recordJson(const Statement& row) {
  return Json{{"auditNo", row.text("audit_no")},
              {"occurredAt", isoFromMs(row.integer("created_at"))},
              {"actorType", row.text("actor_type")},
              {"actorNameSnapshot", row.text("actor_name")},
              {"module", row.text("module")},
              {"action", row.text("action")},
              {"actionLabel", orNull(row.optText("action_label"))},
              {"targetType", row.text("target_type")},
              {"targetTypeLabel", orNull(row.optText("target_type_label"))},
              {"targetBusinessNo", orNull(row.optText("target_business_no"))},
              {"targetDocumentId", orNull(row.optText("target_document_id"))},
              {"reason", orNull(row.optText("reason"))},
              {"requestId", orNull(row.optText("request_id"))},
              {"beforeSummary", summaryOf(row.optText("before_summary"))},
              {"afterSummary", summaryOf(row.optText("after_summary"))}};
}

// A query value that is absent or blank after trimming counts as no filter. The 120 limit counts
// code points, not bytes, so 120 Chinese characters pass though they take 360 bytes.
std::optional<std::string> textFilter(const Request& request, const char* name) {
  auto value = request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  if (codePointCount(trimmed) > 120) throw badRequest("VALIDATION_ERROR", "查询条件过长");
  return trimmed;
}

// A value that is present but not a parseable ISO time is refused rather than ignored, so a
// mistyped bound never silently widens the result.
std::optional<std::int64_t> timeFilter(const Request& request, const char* name) {
  const auto value = textFilter(request, name);
  if (!value) return std::nullopt;
  const auto ms = msFromIso(*value);
  if (!ms) throw badRequest("VALIDATION_ERROR", "时间格式无效");
  return ms;
}

// The filters of the list and the export: actor by name or e-mail, module, business number,
// time range.
SqlWhere auditFilter(const Request& request) {
  SqlWhere where;
  // One pattern is bound twice. The actor matches by substring of the stored actor name, or of the
  // e-mail of the admin user whose id is the actor id.
  if (const auto actor = textFilter(request, "actor")) {
    const auto pattern = containsPattern(*actor);
    where.add(
        "a.actor_name LIKE ? ESCAPE '\\' OR a.actor_id IN (SELECT id FROM admin_users WHERE "
        "email LIKE ? ESCAPE '\\')",
        {pattern, pattern});
  }
  // Module and business number match exactly, unlike the actor.
  if (const auto module = textFilter(request, "module")) where.add("a.module = ?", {*module});
  if (const auto no = textFilter(request, "targetBusinessNo")) {
    where.add("a.target_business_no = ?", {*no});
  }
  const auto from = timeFilter(request, "from");
  const auto to = timeFilter(request, "to");
  // Equal bounds are allowed and both ends are inclusive, so from equal to to selects records of
  // that exact millisecond.
  if (from && to && *from > *to) {
    throw badRequest("VALIDATION_ERROR", "开始时间不能晚于结束时间");
  }
  if (from) where.add("a.created_at >= ?", {*from});
  if (to) where.add("a.created_at <= ?", {*to});
  return where;
}

// Counts with the same filter before fetching the page, so the total covers every match, not just
// the page.
Result listAudit(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  const auto where = auditFilter(ctx.request);
  auto count = ctx.db.prepare("SELECT COUNT(*) AS total FROM audit_logs a" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  // Ordering by id after created_at keeps records written in the same millisecond in a fixed
  // order, so pages neither repeat nor skip rows. The LIMIT and OFFSET placeholders follow the
  // filter's, so page size and offset are appended to the filter values in that order.
  auto st = ctx.db.prepare(std::string(kColumns) + where.sql() +
                           " ORDER BY a.created_at DESC, a.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  Json items = Json::array();
  while (st.next()) items.push_back(recordJson(st));
  return Result::of(std::move(items), pageMeta(page, total));
}

// The export writes the stored summary text as it stands, already masked when recorded, and an
// empty cell for a missing summary.
std::string summaryText(const Statement& row, const char* column) {
  return row.optText(column).value_or("");
}

// Refuses exports over the configured row cap before reading any rows. Otherwise it builds a
// one-sheet workbook and records the export itself in the audit log.
Result exportAudit(Context& ctx) {
  auto& db = ctx.db;
  const auto where = auditFilter(ctx.request);
  // The cap is read from the FILE_NOTIFICATION configuration domain on every export.
  const auto limit = configuration::configurationInteger(db, "FILE_NOTIFICATION", "exportMaxRows");
  auto count = db.prepare("SELECT COUNT(*) AS total FROM audit_logs a" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  // The details carry both numbers so the console can show how far to narrow the filter, for
  // example limit 10000 against total 12345.
  if (total > limit) {
    throw unprocessable("EXPORT_TOO_MANY_ROWS",
                        "导出结果超过 " + std::to_string(limit) + " 行上限，请缩小筛选范围后重试",
                        Json{{"limit", limit}, {"total", total}});
  }
  std::vector<std::vector<WorkbookCell>> rows;
  rows.reserve(static_cast<std::size_t>(total));
  auto st = db.prepare(std::string(kColumns) + where.sql() +
                       " ORDER BY a.created_at DESC, a.id DESC LIMIT ?");
  st.bindValues(where.values({limit}));
  while (st.next()) {
    // Label columns fall back to the raw code when no label was stored, and the code columns
    // follow so both stay visible.
    rows.push_back({st.text("audit_no"), isoFromMs(st.integer("created_at")), st.text("actor_name"),
                    st.text("actor_type"), st.text("module"),
                    st.optText("action_label").value_or(st.text("action")), st.text("action"),
                    st.optText("target_type_label").value_or(st.text("target_type")),
                    st.optText("target_business_no").value_or(""),
                    st.optText("target_document_id").value_or(""),
                    st.optText("reason").value_or(""), st.optText("request_id").value_or(""),
                    summaryText(st, "before_summary"), summaryText(st, "after_summary")});
  }
  // Scratch space for the workbook writer: the configured data directory, or the system temporary
  // directory when none is set.
  const auto scratch = ctx.app.settings().dataDir.empty()
                           ? std::filesystem::temp_directory_path().string()
                           : ctx.app.settings().dataDir;
  Result result;
  result.file = FileBody{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                         oneSheetWorkbook("操作审计",
                                          {{"审计编号", 16},
                                           {"操作时间", 22},
                                           {"操作人", 14},
                                           {"主体类型", 12},
                                           {"所属模块", 14},
                                           {"动作", 18},
                                           {"动作代码", 24},
                                           {"目标类型", 14},
                                           {"业务编号", 20},
                                           {"目标 ID", 26},
                                           {"变更原因", 30},
                                           {"请求 ID", 38},
                                           {"操作前", 40},
                                           {"操作后", 40}},
                                          rows, scratch)};
  ctx.replyHeaders.emplace_back("Content-Disposition", "attachment; filename=\"audit-logs.xlsx\"");
  // The export audits itself after the workbook is built, with no target id and no before summary.
  // Its after summary holds the row count and the raw request target, so the filters used can be
  // read back later.
  recordAudit(db, ctx.user(),
              AuditEntry{"AUDIT", "AUDIT_LOGS_EXPORTED", "AUDIT_LOG", "", std::nullopt, nullptr,
                         Json{{"rows", rows.size()}, {"query", ctx.request.target}}},
              ctx.requestId, ctx.app.clock().nowMs());
  return result;
}

}  // namespace

// Writes a few sample records, only into an empty audit log, so restarts do not add them again.
void seedDemoAuditLog(Database& db, std::int64_t nowMs) {
  if (db.scalar("SELECT 1 FROM audit_logs LIMIT 1")) return;
  struct Seed {
    const char* email;
    std::int64_t minutesAgo;
    AuditEntry entry;
  };
  const std::vector<Seed> seeds = {
      {"admin@krov.local", 2880,
       AuditEntry{"CONFIGURATION", "UPDATE_DOMAIN", "CONFIGURATION_DOMAIN", "CATALOG",
                  "春节档期延长代练服务时长上限", Json{{"maximumServiceDurationDays", 30}},
                  Json{{"maximumServiceDurationDays", 45}}}},
      {"admin@krov.local", 1440,
       AuditEntry{"API_ENCRYPTION", "UPDATE_POLICY", "API_ENCRYPTION_POLICY",
                  "admin_get_admin_esports_v1_users_businessNo", "用户查询返回手机号，需加密传输",
                  Json{{"encryptionRequired", false}, {"version", 1}},
                  Json{{"encryptionRequired", true}, {"version", 2}}}},
      {"support@krov.local", 600,
       AuditEntry{"DICTIONARY", "DICTIONARY_ITEM_UPDATED", "dictionary-item", "ORDER_STATUS",
                  "客服反馈状态名称易混淆，统一为“待验收”",
                  Json{{"label", "待老板确认"}, {"color", "#f59e0b"}},
                  Json{{"label", "待验收"}, {"color", "#f59e0b"}, {"note", ""}},
                  std::optional<std::string>("ORDER_STATUS")}},
      {"admin@krov.local", 240,
       AuditEntry{
           "ERROR_MESSAGE", "ERROR_MESSAGE_UPDATED", "ERROR_MESSAGE", "order.not_found",
           "订单被归档后客服常被追问，补充操作指引",
           Json{{"customMessage", nullptr}, {"version", 1}},
           Json{{"customMessage", "订单不存在或已归档，请返回列表刷新后再试"}, {"version", 2}}}},
      {"auditor@krov.local", 90,
       AuditEntry{"OPERATIONS", "OUTBOX_EVENT_RETRIED", "OUTBOX_EVENT", "",
                  "短信通道额度已补充，重新投递", Json{{"status", "DEAD"}, {"attempts", 5}},
                  Json{{"status", "PENDING"}, {"attempts", 0}},
                  std::optional<std::string>("NT202612130012")}},
  };
  for (const auto& seed : seeds) {
    auto st = db.prepare(
        "SELECT id, trim(COALESCE(firstname, '') || COALESCE(lastname, '')) AS name FROM "
        "admin_users WHERE email = ?");
    st.bindAll(seed.email);
    // A seed whose admin e-mail has no account is skipped rather than failing the whole seeding.
    if (!st.next()) continue;
    // Each seed is dated minutesAgo before now: 2880 minutes subtracts 172,800,000 ms, two days,
    // and the request id becomes "seed-2880".
    recordAudit(db, st.integer("id"), st.text("name"), seed.entry,
                "seed-" + std::to_string(seed.minutesAgo), nowMs - seed.minutesAgo * 60'000);
  }
}

// Fills the log up to a requested count for load tests; an unset or empty variable means nothing
// to do.
void seedBenchAuditLogFromEnvironment(Database& db, std::int64_t nowMs) {
  const char* text = std::getenv("KROV_DEVAPI_BENCH_AUDIT_RECORDS");
  if (!text || !*text) return;
  char* end = nullptr;
  const long long wanted = std::strtoll(text, &end, 10);
  // strtoll stops at the first non-digit, so *end must be the terminator and "10k" is refused.
  // Zero, negatives and counts above five million are refused too, which also catches an
  // overflowing input clamped to LLONG_MAX.
  if (*end != '\0' || wanted <= 0 || wanted > 5'000'000) {
    throw std::invalid_argument(
        "KROV_DEVAPI_BENCH_AUDIT_RECORDS must be a count from 1 to 5000000");
  }
  // Counting earlier bench rows lets a rerun add only the missing ones: with 2 present and 5
  // wanted, records 2, 3 and 4 are written.
  const auto existing =
      db.scalar("SELECT COUNT(*) FROM audit_logs WHERE request_id LIKE 'bench-%'").value_or(0);
  // Half configuration saves, half dictionary edits, one a minute back from now.
  Transaction tx(db);
  // Even indexes write configuration saves and odd ones dictionary edits, each dated one minute
  // further back per index, with request id "bench-" plus the index. One transaction covers them
  // all and commits only after the loop.
  for (auto i = existing; i < wanted; ++i) {
    const bool configuration = i % 2 == 0;
    recordAudit(db, 1, "压测管理员",
                AuditEntry{configuration ? "CONFIGURATION" : "DICTIONARY",
                           configuration ? "UPDATE_DOMAIN" : "DICTIONARY_ITEM_UPDATED",
                           configuration ? "CONFIGURATION_DOMAIN" : "dictionary-item",
                           configuration ? "CATALOG" : "ORDER_STATUS", "压测记录",
                           Json{{"value", i}}, Json{{"value", i + 1}}},
                "bench-" + std::to_string(i), nowMs - i * 60'000);
  }
  tx.commit();
}

// Listing needs audit.read and exporting needs audit.export. The export is registered through
// writingRead, and it does write an audit record of itself.
void registerAuditLogHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("auditLogsList", {Access::allOf({"audit.read"}), listAudit});
  d.add("auditLogsExport", Handler::writingRead(Access::allOf({"audit.export"}), exportAudit));
}

}  // namespace krov::devapi
