#include "app.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "system/handlers.h"

namespace krov::devapi {
namespace {

const Access kInbox = Access::allOf({"notification-center.read"});

// Personal notifications of the reader plus published announcements.
constexpr const char* kVisible =
    "((n.kind = 'PERSONAL' AND n.recipient_user_id = :user) OR "
    "(n.kind = 'ANNOUNCEMENT' AND n.status = 'PUBLISHED'))";

std::string visibleSql(const std::string& select, const std::string& extra) {
  std::string sql = select +
                    " FROM notifications n LEFT JOIN notification_reads r "
                    "ON r.notification_id = n.id AND r.user_id = :user WHERE " +
                    kVisible + extra;
  return sql;
}

Result list(Context& ctx) {
  const auto& actor = ctx.user();
  const auto page = parsePageRequest(ctx.request);
  bool unreadOnly = false;
  if (auto unread = ctx.request.queryValue("unread")) {
    if (*unread != "true" && *unread != "false") {
      throw badRequest("VALIDATION_ERROR", "参数 unread 无效", Json{{"field", "unread"}});
    }
    unreadOnly = *unread == "true";
  }
  auto& db = ctx.db;
  const std::string unreadFilter = " AND r.read_at IS NULL";
  const auto total =
      db.scalar(visibleSql("SELECT COUNT(*)", unreadOnly ? unreadFilter : ""), actor.userId)
          .value_or(0);
  const auto unreadCount =
      db.scalar(visibleSql("SELECT COUNT(*)", unreadFilter), actor.userId).value_or(0);
  std::vector<std::int64_t> ids;
  {
    auto st = db.prepare(visibleSql("SELECT n.id", (unreadOnly ? unreadFilter : "") +
                                                       " ORDER BY n.occurred_at DESC, n.id DESC "
                                                       "LIMIT :limit OFFSET :offset"));
    st.bindAll(actor.userId, page.pageSize, page.offset());
    while (st.next()) ids.push_back(st.integer("id"));
  }
  Json items = Json::array();
  for (auto id : ids) items.push_back(notificationJson(db, id, actor.userId));
  auto meta = pageMeta(page, total);
  meta["unreadCount"] = unreadCount;
  return Result::of(std::move(items), std::move(meta));
}

Result markRead(Context& ctx) {
  BodyFields f(ctx.body, {});
  const auto& actor = ctx.user();
  auto& db = ctx.db;
  const auto& id = ctx.onlyParam();
  // Accepts the notification id ("PERSONAL:<documentId>") or the bare document id.
  const auto colon = id.find(':');
  const auto documentId = colon == std::string::npos ? id : id.substr(colon + 1);
  const auto rowId =
      db.scalar(visibleSql("SELECT n.id", " AND n.document_id = :doc"), actor.userId, documentId);
  if (!rowId) throw notFound("NOTIFICATION_NOT_FOUND", "通知不存在或已撤回");
  db.run(
      "INSERT INTO notification_reads (notification_id, user_id, read_at) VALUES (?,?,?) "
      "ON CONFLICT DO NOTHING",
      *rowId, actor.userId, ctx.app.clock().nowMs());
  return Result::of(notificationJson(db, *rowId, actor.userId));
}

Result markAllRead(Context& ctx) {
  BodyFields f(ctx.body, {"before"});
  const auto& actor = ctx.user();
  const auto beforeText = f.requiredString("before", 64);
  const auto before = msFromIso(beforeText);
  if (!before) throw badRequest("VALIDATION_ERROR", "参数 before 无效", Json{{"field", "before"}});
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  const auto changed =
      db.run("INSERT INTO notification_reads (notification_id, user_id, read_at) " +
                 visibleSql("SELECT n.id, :user, :now",
                            " AND r.read_at IS NULL AND n.occurred_at <= :before"),
             actor.userId, now, *before);
  return Result::of(Json{{"updated", changed}});
}

}  // namespace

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
  if (auto label = st.optText("resource_label")) item["resourceLabel"] = *label;
  return item;
}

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
  auto record = notificationJson(db, db.lastInsertId(), userId);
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
}

}  // namespace krov::devapi
