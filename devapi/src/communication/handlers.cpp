#include "communication/handlers.h"

#include "communication/attachments.h"

#include "accounts/sessions.h"
#include "app.h"
#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"

namespace krov::devapi {
namespace {

const Access kReader = Access::allOf({"communication-center.read"});

Result capabilities(Context& ctx) {
  const auto& actor = ctx.user();
  return Result::of(Json{{"mode", "ACTIVE"},
                         {"modeVersion", 1},
                         {"realtime", {{"enabled", true}, {"transport", "WEBSOCKET"}}},
                         {"canReply", actor.has("communication-center.reply")},
                         {"canAssign", actor.has("communication-center.assign")},
                         {"directConversationAccessMode", "PER_ADMIN_ISOLATED"}});
}

Result queueSummary(Context& ctx) {
  const auto& actor = ctx.user();
  auto& db = ctx.db;
  const auto unassignedSupport =
      db.scalar(
            "SELECT COUNT(*) FROM conversations WHERE type = 'SUPPORT' AND status = 'OPEN' "
            "AND assignee_user_id IS NULL")
          .value_or(0);
  const std::string unreadSql =
      "SELECT COUNT(*) FROM conversations c LEFT JOIN conversation_reads r "
      "ON r.conversation_id = c.id AND r.user_id = ? WHERE c.type = ? AND c.status = 'OPEN' "
      "AND c.assignee_user_id = ? AND c.latest_sequence > COALESCE(r.read_sequence, 0)";
  const auto myUnreadSupport =
      db.scalar(unreadSql, actor.userId, "SUPPORT", actor.userId).value_or(0);
  const auto myUnreadDirect =
      db.scalar(unreadSql, actor.userId, "DIRECT", actor.userId).value_or(0);
  return Result::of(Json{{"unassignedSupportCount", unassignedSupport},
                         {"myUnreadSupportCount", myUnreadSupport},
                         {"myUnreadDirectCount", myUnreadDirect},
                         {"generatedAt", isoFromMs(ctx.app.clock().nowMs())}});
}

Result realtimeTicket(Context& ctx) {
  BodyFields f(ctx.body, {});
  const auto& actor = ctx.user();
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  const auto ticket = newSecret(48);
  const auto ttlSeconds =
      configuration::configurationInteger(db, "COMMUNICATION_SUPPORT", "realtimeTicketTtlSeconds");
  const auto expires = now + ttlSeconds * 1000;
  db.run("DELETE FROM realtime_tickets WHERE expires_at <= ?", now);
  db.run("INSERT INTO realtime_tickets (ticket_hash, user_id, expires_at) VALUES (?,?,?)",
         sha256Hex(ticket), actor.userId, expires);
  return Result::of(Json{{"ticket", ticket},
                         {"expiresAt", isoFromMs(expires)},
                         {"expiresInSeconds", ttlSeconds},
                         {"websocketUrl", ctx.app.websocketUrl()}});
}

}  // namespace

std::optional<std::int64_t> redeemRealtimeTicket(App& app, const std::string& ticket) {
  if (ticket.size() < 32 || ticket.size() > 512) return std::nullopt;
  std::lock_guard lock(app.mutex());
  auto& db = app.db();
  const auto now = app.clock().nowMs();
  const auto hash = sha256Hex(ticket);
  const auto userId = db.scalar(
      "SELECT user_id FROM realtime_tickets WHERE ticket_hash = ? AND used_at IS NULL "
      "AND expires_at > ?",
      hash, now);
  if (!userId) return std::nullopt;
  db.run("UPDATE realtime_tickets SET used_at = ? WHERE ticket_hash = ?", now, hash);
  const auto actor = loadActor(db, *userId);
  if (!actor.has("communication-center.read")) return std::nullopt;
  return userId;
}

void registerCommunicationHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("communicationCapabilities", {kReader, capabilities});
  d.add("communicationQueueSummary", {kReader, queueSummary});
  d.add("communicationRealtimeTicket", {kReader, realtimeTicket});
  registerAttachmentHandlers(app);
}

}  // namespace krov::devapi
