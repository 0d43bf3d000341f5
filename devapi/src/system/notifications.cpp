/*
 * Serves the console's notification inbox and the announcement management commands. The inbox
 * merges a reader's personal rows with published, unexpired announcements through one shared FROM
 * clause, whose LEFT JOIN to notification_reads marks what that reader has read; reading only adds
 * receipt rows. Announcements move from DRAFT to PUBLISHED or CANCELLED through versioned commands
 * that check the expected version and the status rule, update, reload, audit, and for
 * inbox-visible changes queue realtime frames sent only after commit. Personal notifications
 * created elsewhere share the same record shape and push one frame to their recipient.
 */
#include "app.h"

#include <algorithm>

#include "accounts/permissions.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "store/where.h"
#include "system/announcement_rules.h"
#include "system/audit.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

// Reading the inbox and managing announcements are separate permissions; each handler below is
// registered under exactly one of them.
const Access kInbox = Access::allOf({"notification-center.read"});
const Access kPublish = Access::allOf({"notification-center.publish"});

// The reader's personal notifications plus the announcements that reach the console's inbox
// (published, unexpired, for everyone or for admins; see reachesAdminInbox). Binds: the reader
// (join), the reader, now.
constexpr const char* kInboxFrom =
    " FROM notifications n LEFT JOIN notification_reads r "
    "ON r.notification_id = n.id AND r.user_id = ? WHERE "
    "((n.kind = 'PERSONAL' AND n.recipient_user_id = ?) OR "
    "(n.kind = 'ANNOUNCEMENT' AND n.status = 'PUBLISHED' AND n.audience IN ('ALL', 'ADMIN') "
    "AND (n.expires_at IS NULL OR n.expires_at > ?)))";

// An absent or empty category means no filter; any value outside the four categories is rejected
// rather than ignored.
std::optional<std::string> categoryFilter(const Context& ctx) {
  auto value = ctx.request.queryValue("category");
  if (!value || value->empty()) return std::nullopt;
  if (*value != "ORDER" && *value != "BALANCE" && *value != "MESSAGE" && *value != "SYSTEM") {
    throw badRequest("VALIDATION_ERROR", "参数 category 无效", Json{{"field", "category"}});
  }
  return value;
}

// Pages the reader's inbox newest first. The meta carries the filtered total and an unreadCount
// that ignores the category and unread filters, so a badge stays right while a filtered page is
// shown. Ids are listed first, then each row is rendered by notificationJson.
Result list(Context& ctx) {
  const auto& actor = ctx.user();
  const auto page = parsePageRequest(ctx.request);
  bool unreadOnly = false;
  // Only the literal strings true and false are accepted; an absent parameter lists read and
  // unread alike.
  if (auto unread = ctx.request.queryValue("unread")) {
    if (*unread != "true" && *unread != "false") {
      throw badRequest("VALIDATION_ERROR", "参数 unread 无效", Json{{"field", "unread"}});
    }
    unreadOnly = *unread == "true";
  }
  const auto category = categoryFilter(ctx);
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  // The three binds kInboxFrom needs, in its placeholder order: reader for the join, reader for
  // personal rows, now for expiry.
  const std::vector<SqlValue> reader{actor.userId, actor.userId, now};
  std::string filters;
  // Filter values go after the reader binds because the filter clauses are appended after
  // kInboxFrom's WHERE.
  auto values = reader;
  if (category) {
    filters += " AND n.category = ?";
    values.emplace_back(*category);
  }
  if (unreadOnly) filters += " AND r.read_at IS NULL";
  // Each count in its own scope: with the unread filter both are the same cached statement.
  const auto countOf = [&](const std::string& where, const std::vector<SqlValue>& bound) {
    auto st = db.prepare(std::string("SELECT COUNT(*) AS total") + kInboxFrom + where);
    st.bindValues(bound);
    return st.next() ? st.integer("total") : 0;
  };
  const auto total = countOf(filters, values);
  const auto unreadCount = countOf(" AND r.read_at IS NULL", reader);
  std::vector<std::int64_t> ids;
  {
    auto st = db.prepare(std::string("SELECT n.id") + kInboxFrom + filters +
                         " ORDER BY n.occurred_at DESC, n.id DESC LIMIT ? OFFSET ?");
    auto paged = values;
    paged.emplace_back(page.pageSize);
    paged.emplace_back(page.offset());
    st.bindValues(paged);
    while (st.next()) ids.push_back(st.integer("id"));
  }
  Json items = Json::array();
  // Each id is rendered with the same reader, so the read flags match the listing's unread filter.
  for (auto id : ids) items.push_back(notificationJson(db, id, actor.userId));
  auto meta = pageMeta(page, total);
  meta["unreadCount"] = unreadCount;
  return Result::of(std::move(items), std::move(meta));
}

// Marks one inbox entry read for the caller and returns it. The lookup goes through kInboxFrom, so
// another user's notification or a draft, cancelled or expired announcement yields
// NOTIFICATION_NOT_FOUND instead of a receipt.
Result markRead(Context& ctx) {
  BodyFields f(ctx.body, {});
  const auto& actor = ctx.user();
  auto& db = ctx.db;
  const auto& id = ctx.onlyParam();
  // Accepts the notification id ("PERSONAL:<documentId>") or the bare document id.
  const auto colon = id.find(':');
  // Everything after the first colon is taken as the document id: ANNOUNCEMENT:abc, PERSONAL:abc
  // and abc all resolve to abc, and the prefix is not checked against the kind.
  const auto documentId = colon == std::string::npos ? id : id.substr(colon + 1);
  const auto now = ctx.app.clock().nowMs();
  auto st = db.prepare(std::string("SELECT n.id") + kInboxFrom + " AND n.document_id = ?");
  st.bindAll(actor.userId, actor.userId, now, documentId);
  if (!st.next()) throw notFound("NOTIFICATION_NOT_FOUND", "通知不存在或已撤回");
  const auto rowId = st.integer("id");
  // A receipt insert that conflicts with an existing one is skipped, so marking again keeps the
  // earlier readAt.
  db.run(
      "INSERT INTO notification_reads (notification_id, user_id, read_at) VALUES (?,?,?) "
      "ON CONFLICT DO NOTHING",
      rowId, actor.userId, now);
  return Result::of(notificationJson(db, rowId, actor.userId));
}

// Marks every unread inbox entry that occurred at or before the client's before time, so entries
// arriving after the client drew its list stay unread; the reply counts the receipts added.
Result markAllRead(Context& ctx) {
  BodyFields f(ctx.body, {"before"});
  const auto& actor = ctx.user();
  const auto beforeText = f.requiredString("before", 64);
  // Text msFromIso cannot parse yields no value, which becomes a validation error on before.
  const auto before = msFromIso(beforeText);
  if (!before) throw badRequest("VALIDATION_ERROR", "参数 before 无效", Json{{"field", "before"}});
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  // Binds run: the two selected values (reader, read time), kInboxFrom's three, then the cutoff;
  // r.read_at IS NULL skips entries already read, so updatedCount covers only new receipts.
  const auto changed =
      db.run(std::string("INSERT INTO notification_reads (notification_id, user_id, read_at) "
                         "SELECT n.id, ?, ?") +
                 kInboxFrom + " AND r.read_at IS NULL AND n.occurred_at <= ?",
             actor.userId, now, actor.userId, actor.userId, now, *before);
  return Result::of(Json{{"updatedCount", changed}});
}

// --- announcements ---

const VersionedTable kAnnouncements{"notifications",
                                    "document_id",
                                    "documentId",
                                    "ANNOUNCEMENT_NOT_FOUND",
                                    "公告不存在",
                                    "ORDER_VERSION_CONFLICT",
                                    "公告版本已变化，请刷新后重试"};

// Shared by single lookups and the listing, so announcementJson can read every column by name.
constexpr const char* kAnnouncementColumns =
    "SELECT n.id, n.document_id, n.announcement_no, n.audience, n.title, n.summary, n.payload, "
    "n.priority, n.expires_at, n.status, n.version, n.publish_at, n.updated_at, n.occurred_at, "
    "n.cancel_reason FROM notifications n";

// Null timestamp columns become JSON null, and availableActions is derived from the status alone.
Json announcementJson(const Statement& row) {
  const auto status = row.text("status");
  auto time = [&](const char* column) {
    const auto ms = row.optInteger(column);
    return ms ? Json(isoFromMs(*ms)) : Json();
  };
  return Json{{"documentId", row.text("document_id")},
              {"announcementNo", row.text("announcement_no")},
              {"audience", row.text("audience")},
              {"title", row.text("title")},
              {"summary", row.text("summary")},
              {"payload", Json::parse(row.text("payload"))},
              {"priority", row.text("priority")},
              {"expiresAt", time("expires_at")},
              {"status", status},
              {"version", row.integer("version")},
              {"publishAt", time("publish_at")},
              {"updatedAt", time("updated_at")},
              {"cancelReason", orNull(row.optText("cancel_reason"))},
              {"availableActions", announcementActions(status)}};
}

// Matches only announcement rows, so a personal notification's document id finds nothing.
std::optional<Json> findAnnouncement(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string(kAnnouncementColumns) +
                       " WHERE n.kind = 'ANNOUNCEMENT' AND n.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return announcementJson(st);
}

// A null expiresAt means no expiry; otherwise the ISO text is turned back into milliseconds for
// the publish and inbox checks.
std::optional<std::int64_t> expiryOf(const Json& announcement) {
  if (announcement["expiresAt"].is_null()) return std::nullopt;
  return msFromIso(announcement["expiresAt"].get<std::string>());
}

// Lists announcements in every status for publishers, most recently changed first; invalid
// audience or status values are rejected, empty ones ignored.
Result listAnnouncements(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  SqlWhere where;
  where.add("n.kind = 'ANNOUNCEMENT'");
  auto oneOf = [&](const char* name, std::initializer_list<const char*> allowed) {
    auto value = ctx.request.queryValue(name);
    if (!value || value->empty()) return std::optional<std::string>();
    for (const auto* a : allowed) {
      if (*value == a) return value;
    }
    throw badRequest("VALIDATION_ERROR", std::string("参数 ") + name + " 无效",
                     Json{{"field", name}});
  };
  if (auto audience = oneOf("audience", {"ALL", "OWNER", "SERVICE_PROVIDER", "ADMIN"})) {
    where.add("n.audience = ?", {*audience});
  }
  if (auto status = oneOf("status", {"DRAFT", "PUBLISHED", "CANCELLED"})) {
    where.add("n.status = ?", {*status});
  }
  // The count shares the WHERE with the page query but binds only the filter values; the page
  // query appends limit and offset after them.
  auto count = ctx.db.prepare("SELECT COUNT(*) AS total FROM notifications n" + where.sql());
  count.bindValues(where.values());
  const auto total = count.next() ? count.integer("total") : 0;
  auto st = ctx.db.prepare(std::string(kAnnouncementColumns) + where.sql() +
                           " ORDER BY n.updated_at DESC, n.id DESC LIMIT ? OFFSET ?");
  st.bindValues(where.values({page.pageSize, page.offset()}));
  Json items = Json::array();
  while (st.next()) items.push_back(announcementJson(st));
  return Result::of(std::move(items), pageMeta(page, total));
}

// Builds GG, the eight-digit date of nowMs and MAX(id)+1 padded to four digits, the id the
// following insert is expected to take; adoptSeededAnnouncements uses the same format.
std::string newAnnouncementNo(Database& db, std::int64_t nowMs) {
  auto date = isoFromMs(nowMs).substr(0, 10);
  // Strips the dashes from the ISO date prefix, turning YYYY-MM-DD into YYYYMMDD.
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  const auto next = db.scalar("SELECT COALESCE(MAX(id), 0) + 1 FROM notifications").value_or(1);
  auto number = std::to_string(next);
  // Pads to at least four digits: 7 becomes 0007, while 12345 stays as is.
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return "GG" + date + number;
}

// Creates a DRAFT at version 1; a new record has no version to expect, so a body carrying
// expectedVersion is refused before the fields are read.
Result createAnnouncement(Context& ctx) {
  const auto scope = ctx.commandScope();
  if (ctx.body.is_object() && ctx.body.contains("expectedVersion")) {
    throw badRequest("UNKNOWN_FIELDS", "请求包含不支持的字段",
                     Json{{"fields", Json::array({"expectedVersion"})}});
  }
  const auto fields = announcementFields(ctx.body, scope.nowMs);
  auto& db = ctx.db;
  const auto documentId = newDocumentId();
  // occurred_at starts at creation time and is moved to the publish time when the announcement is
  // published.
  db.run(
      "INSERT INTO notifications (document_id, kind, category, event_type, title, summary, "
      "payload, priority, status, occurred_at, announcement_no, audience, version, expires_at, "
      "updated_at) VALUES (?, 'ANNOUNCEMENT', 'SYSTEM', 'ANNOUNCEMENT_PUBLISHED', ?, ?, ?, ?, "
      "'DRAFT', ?, ?, ?, 1, ?, ?)",
      documentId, fields.title, fields.summary, fields.payload.dump(), fields.priority, scope.nowMs,
      newAnnouncementNo(db, scope.nowMs), fields.audience, fields.expiresAtMs, scope.nowMs);
  // Reloading gives the audit record and the reply the same shape the other announcement commands
  // return.
  auto created = *findAnnouncement(db, documentId);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"NOTIFICATION", "ANNOUNCEMENT_CREATED", "announcement", documentId,
                         std::nullopt, nullptr, created},
              scope.requestId, scope.nowMs);
  return Result::of(std::move(created));
}

// Edits an announcement: the expected version must match the stored one and the status must allow
// editing, both checked before anything is written; every editable field is then rewritten from
// the body.
Result updateAnnouncement(Context& ctx) {
  Command command(ctx.commandScope(), kAnnouncements, ctx.param("documentId"));
  BodyFields f(ctx.body, {"audience", "title", "summary", "payload", "priority", "expiresAt",
                          "expectedVersion"});
  const auto before = command.load(findAnnouncement);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  command.require(editRefusal(before["status"].get<std::string>()));
  const auto now = command.scope().nowMs;
  const auto fields = announcementFields(ctx.body, now);
  command.update(
      "audience = ?, title = ?, summary = ?, payload = ?, priority = ?, expires_at = ?, "
      "updated_at = ?",
      fields.audience, fields.title, fields.summary, fields.payload.dump(), fields.priority,
      fields.expiresAtMs, now);
  auto after = command.load(findAnnouncement);
  command.audit(AuditEntry{"NOTIFICATION", "ANNOUNCEMENT_UPDATED", "announcement", "", std::nullopt,
                           before, after});
  return Result::of(std::move(after));
}

// Active admins who may read the inbox: announcement events go to each of their sockets.
std::vector<std::int64_t> inboxReaders(Database& db) {
  std::vector<std::int64_t> readers;
  auto st = db.prepare("SELECT id FROM admin_users WHERE is_active = 1 AND blocked = 0");
  std::vector<std::int64_t> admins;
  while (st.next()) admins.push_back(st.integer("id"));
  for (auto userId : admins) {
    const auto codes = permissionCodes(db, userId);
    if (codes.count("*") > 0 || codes.count("notification-center.read") > 0) {
      readers.push_back(userId);
    }
  }
  return readers;
}

// The frame is built now and the reader list is computed when the lambda is created, inside the
// transaction; only the send waits for commit, so a rolled-back command pushes nothing.
void fanOut(Context& ctx, Command& command, const std::string& eventType, const Json& data) {
  const auto frame =
      realtimeEvent(eventType, data, isoFromMs(command.scope().nowMs), command.scope().requestId)
          .dump();
  command.afterCommit([&hub = ctx.app.hub(), readers = inboxReaders(command.db()), frame] {
    for (auto userId : readers) hub.sendToUser(userId, frame);
  });
}

// Publishes once the version matches and publishRefusal, which also sees the expiry and now,
// raises no objection.
Result publishAnnouncement(Context& ctx) {
  Command command(ctx.commandScope(), kAnnouncements, ctx.param("documentId"));
  BodyFields f(ctx.body, {"expectedVersion"});
  const auto before = command.load(findAnnouncement);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  const auto now = command.scope().nowMs;
  command.require(publishRefusal(before["status"].get<std::string>(), expiryOf(before), now));
  // The inbox sorts by occurrence: a published announcement occurs when it is published.
  command.update("status = 'PUBLISHED', publish_at = ?, occurred_at = ?, updated_at = ?", now, now,
                 now);
  auto after = command.load(findAnnouncement);
  command.audit(AuditEntry{"NOTIFICATION", "ANNOUNCEMENT_PUBLISHED", "announcement", "",
                           std::nullopt, Json{{"status", before["status"]}},
                           Json{{"status", after["status"]}, {"publishAt", after["publishAt"]}}});
  // Frames go out only when the published announcement would actually appear in the console inbox.
  if (reachesAdminInbox("PUBLISHED", after["audience"].get<std::string>(), expiryOf(after), now)) {
    const auto rowId =
        *command.db().scalar("SELECT id FROM notifications WHERE document_id = ?", command.key());
    // The record as a reader who has not read it yet sees it.
    fanOut(ctx, command, "notification.announcement.published",
           notificationJson(command.db(), rowId, 0));
  }
  return Result::of(std::move(after));
}

Result cancelAnnouncement(Context& ctx) {
  Command command(ctx.commandScope(), kAnnouncements, ctx.param("documentId"));
  BodyFields f(ctx.body, {"expectedVersion", "reason"});
  // The reason is read and bounded by 5 and 500 before the announcement is loaded.
  const auto reason = command.reason(f, 5, 500);
  const auto before = command.load(findAnnouncement);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  command.require(cancelRefusal(before["status"].get<std::string>()));
  const auto now = command.scope().nowMs;
  // Read receipts stay: they are part of the audit trail.
  command.update("status = 'CANCELLED', cancel_reason = ?, updated_at = ?", reason, now);
  auto after = command.load(findAnnouncement);
  command.audit(AuditEntry{"NOTIFICATION", "ANNOUNCEMENT_CANCELLED", "announcement", "", reason,
                           Json{{"status", before["status"]}}, Json{{"status", after["status"]}}});
  // Only a published announcement has been in readers' inboxes, so only then do clients get a
  // frame to drop it; its notificationId matches the form notificationJson builds.
  if (before["status"] == "PUBLISHED") {
    fanOut(
        ctx, command, "notification.announcement.cancelled",
        Json{{"notificationId", "ANNOUNCEMENT:" + command.key()}, {"documentId", command.key()}});
  }
  return Result::of(std::move(after));
}

}  // namespace

// Renders one row as one reader sees it; readerUserId selects that reader's receipt. An unknown
// row id throws NOTIFICATION_NOT_FOUND, and no visibility check is made here.
Json notificationJson(Database& db, std::int64_t rowId, std::int64_t readerUserId) {
  auto st = db.prepare(
      "SELECT n.document_id, n.kind, n.category, n.event_type, n.title, n.summary, "
      "n.resource_type, n.resource_label, n.resource_business_no, n.resource_document_id, "
      "n.payload, n.priority, n.occurred_at, r.read_at FROM notifications n "
      "LEFT JOIN notification_reads r ON r.notification_id = n.id AND r.user_id = ? "
      "WHERE n.id = ?");
  st.bindAll(readerUserId, rowId);
  if (!st.next()) throw notFound("NOTIFICATION_NOT_FOUND", "通知不存在或已撤回");
  const auto kind = st.text("kind");
  const auto documentId = st.text("document_id");
  const auto readAt = st.optInteger("read_at");
  // notificationId joins kind and document id, as in PERSONAL:abc, the form markRead accepts.
  Json item{{"notificationId", kind + ":" + documentId},
            {"documentId", documentId},
            {"kind", kind},
            {"category", st.text("category")},
            {"eventType", st.text("event_type")},
            {"title", st.text("title")},
            {"summary", st.text("summary")},
            {"resourceType", orNull(st.optText("resource_type"))},
            {"resourceBusinessNo", orNull(st.optText("resource_business_no"))},
            {"resourceDocumentId", orNull(st.optText("resource_document_id"))},
            {"payload", Json::parse(st.text("payload"))},
            {"priority", st.text("priority")},
            {"read", readAt.has_value()},
            {"readAt", readAt ? Json(isoFromMs(*readAt)) : Json()},
            {"occurredAt", isoFromMs(st.integer("occurred_at"))}};
  // resourceLabel is left out entirely when null, unlike the other resource fields, which are sent
  // as null.
  if (auto label = st.optText("resource_label")) item["resourceLabel"] = *label;
  return item;
}

// Title and summary are required (at throws when missing); category, eventType, priority and
// payload fall back to SYSTEM, SYSTEM_NOTICE, NORMAL and an empty object, and absent resource
// fields are stored as null.
Json createPersonalNotification(Context& ctx, std::int64_t userId, const Json& fields) {
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  db.run(
      "INSERT INTO notifications (document_id, kind, recipient_user_id, category, event_type, "
      "title, summary, resource_type, resource_business_no, resource_document_id, payload, "
      "priority, occurred_at) VALUES (?, 'PERSONAL', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      newDocumentId(), userId, fields.value("category", "SYSTEM"),
      fields.value("eventType", "SYSTEM_NOTICE"), fields.at("title").get<std::string>(),
      fields.at("summary").get<std::string>(),
      fields.contains("resourceType") ? std::optional(fields["resourceType"].get<std::string>())
                                      : std::nullopt,
      fields.contains("resourceBusinessNo")
          ? std::optional(fields["resourceBusinessNo"].get<std::string>())
          : std::nullopt,
      fields.contains("resourceDocumentId")
          ? std::optional(fields["resourceDocumentId"].get<std::string>())
          : std::nullopt,
      fields.value("payload", Json::object()).dump(), fields.value("priority", "NORMAL"), now);
  // lastInsertId is read straight after the insert, before any other statement on this connection
  // can insert.
  auto record = notificationJson(db, db.lastInsertId(), userId);
  // The frame is serialised now and captured by value, and it is sent only after the request's
  // transaction commits.
  ctx.afterCommit.add(
      [&hub = ctx.app.hub(), userId,
       frame =
           realtimeEvent("notification.created", record, isoFromMs(now), ctx.requestId).dump()] {
        hub.sendToUser(userId, frame);
      });
  return record;
}

void registerNotificationHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("notificationList", {kInbox, list});
  d.add("notificationMarkRead", {kInbox, markRead});
  d.add("notificationMarkAllRead", {kInbox, markAllRead});
  d.add("notificationAnnouncementsList", {kPublish, listAnnouncements});
  d.add("notificationAnnouncementsCreate", {kPublish, createAnnouncement});
  d.add("notificationAnnouncementsUpdate", {kPublish, updateAnnouncement});
  d.add("notificationAnnouncementsPublish", {kPublish, publishAnnouncement});
  d.add("notificationAnnouncementsCancel", {kPublish, cancelAnnouncement});
}

// Uses the newAnnouncementNo format built from each row's own occurrence time and id; the
// announcement_no IS NULL condition makes a rerun change nothing.
void adoptSeededAnnouncements(Database& db) {
  // Announcements seeded as plain published rows become versioned records for everyone.
  db.run(
      "UPDATE notifications SET announcement_no = 'GG' || strftime('%Y%m%d', occurred_at / 1000, "
      "'unixepoch') || printf('%04d', id), audience = 'ALL', publish_at = occurred_at, "
      "updated_at = occurred_at WHERE kind = 'ANNOUNCEMENT' AND announcement_no IS NULL");
}

}  // namespace krov::devapi
