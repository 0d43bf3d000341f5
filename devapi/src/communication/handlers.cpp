/*
 * Turns console requests into calls on the conversation store, and issues and redeems the one-time
 * tickets that open the realtime connection. Each handler reads the module settings first
 * (openSettings stops with 503 while the module is off), finds the conversation the caller may
 * see, lets the store check and apply the change, then answers with the conversation's JSON. Body
 * fields are validated here for shape and size. The store applies the rules on content and
 * permission. Realtime tickets are stored only as SHA-256 hashes: realtimeTicket writes them and
 * redeemRealtimeTicket consumes them once, under the app mutex.
 */
#include "communication/handlers.h"

#include "communication/attachments.h"

#include <algorithm>
#include <limits>

#include "communication/conversation_store.h"

#include "accounts/sessions.h"
#include "app.h"
#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"

namespace krov::devapi {
namespace {

// The dispatcher lets a call through only when the caller holds every listed permission. The store
// then decides, case by case, whether the caller may act on a given conversation.
const Access kReader = Access::allOf({"communication-center.read"});
const Access kReplier = Access::allOf({"communication-center.read", "communication-center.reply"});
const Access kAssigner =
    Access::allOf({"communication-center.read", "communication-center.assign"});
const Access kDirectStarter =
    Access::allOf({"communication-center.read", "communication-center.reply", "user.read"});

// Upper bound for expectedVersion in claim, transfer and close, so a client cannot send a number
// beyond the 32-bit range.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

// Every read but the capabilities stops while the module is switched off.
communication::Settings openSettings(Context& ctx) {
  auto settings = communication::readSettings(ctx.db);
  // The capabilities, queueSummary and realtimeTicket handlers read settings without this check,
  // so they still answer while the module is disabled.
  if (settings.situation.mode == communication::Mode::Disabled) {
    throw ApiFailure(503, "COMMUNICATION_MODULE_DISABLED", "后端通讯模块当前为停用状态");
  }
  return settings;
}

Result capabilities(Context& ctx) {
  return Result::of(
      communication::capabilitiesJson(communication::readSettings(ctx.db), ctx.user()));
}

Result conversations(Context& ctx) {
  const auto settings = openSettings(ctx);
  return Result::of(communication::listConversations(
      ctx.db, communication::parseConversationFilter(ctx.request), settings, ctx.user()));
}

Result conversation(Context& ctx) {
  const auto settings = openSettings(ctx);
  const auto row =
      communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  return Result::of(communication::conversationJson(ctx.db, row, ctx.user()));
}

Result messages(Context& ctx) {
  const auto settings = openSettings(ctx);
  const auto row =
      communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  return Result::of(communication::listMessages(ctx.db, row, ctx.request));
}

communication::SendInput sendInput(const BodyFields& f) {
  communication::SendInput input;
  // The id is trimmed before the emptiness check, so an id of only spaces is refused.
  input.clientMessageId = trim(f.requiredString("clientMessageId", 128));
  if (input.clientMessageId.empty()) {
    throw badRequest("VALIDATION_ERROR", "clientMessageId 不能为空");
  }
  if (auto text = f.optionalString("text", 64 * 1024)) {
    auto trimmed = trim(*text);
    // Text that trims to nothing is treated as absent. This leaves it to the store to refuse a
    // message that has neither text nor attachments.
    if (!trimmed.empty()) input.text = std::move(trimmed);
  }
  // An absent key or an explicit null both mean no attachments. Any other value must be an array
  // of at most 32 strings, each 1 to 256 bytes long. The per-type counts from the settings are
  // checked later, in sendAdminMessage.
  if (f.has("attachmentFileIds") && !f.raw("attachmentFileIds").is_null()) {
    const auto& ids = f.raw("attachmentFileIds");
    if (!ids.is_array() || ids.size() > 32) {
      throw badRequest("VALIDATION_ERROR", "attachmentFileIds 须为附件编号数组");
    }
    for (const auto& id : ids) {
      if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > 256) {
        throw badRequest("VALIDATION_ERROR", "attachmentFileIds 须为附件编号数组");
      }
      input.attachmentIds.push_back(id.get<std::string>());
    }
  }
  return input;
}

Result sendMessage(Context& ctx) {
  BodyFields f(ctx.body, {"clientMessageId", "text", "attachmentFileIds"});
  const auto settings = openSettings(ctx);
  auto row = communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  // The body is parsed only after the visibility lookup. A hidden conversation therefore returns
  // 404 before any validation error could show that it exists.
  auto sent = communication::sendAdminMessage(ctx, row, settings, sendInput(f));
  return Result::of(std::move(sent.message), Json{{"duplicate", sent.duplicate}});
}

Result claim(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion"});
  const auto settings = openSettings(ctx);
  auto row = communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  // The row is passed by reference, so the JSON built next reflects whatever claim left in it.
  communication::claim(ctx, row, settings, f.requiredInteger("expectedVersion", 1, kMaxVersion));
  return Result::of(communication::conversationJson(ctx.db, row, ctx.user()));
}

Result transfer(Context& ctx) {
  BodyFields f(ctx.body, {"assigneeAdminId", "expectedVersion", "reason"});
  // The reason is checked before the settings are read. A missing reason is therefore reported
  // even while the module is disabled.
  const auto reason = requireReason(f, "reason", 1, 200);
  const auto settings = openSettings(ctx);
  auto row = communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  communication::transfer(ctx, row, settings, f.requiredString("assigneeAdminId", 256),
                          f.requiredInteger("expectedVersion", 1, kMaxVersion), reason);
  return Result::of(communication::conversationJson(ctx.db, row, ctx.user()));
}

Result closeConversation(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "reason"});
  const auto reason = requireReason(f, "reason", 1, 200);
  const auto settings = openSettings(ctx);
  auto row = communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  communication::close(ctx, row, settings, f.requiredInteger("expectedVersion", 1, kMaxVersion),
                       reason);
  return Result::of(communication::conversationJson(ctx.db, row, ctx.user()));
}

Result markRead(Context& ctx) {
  BodyFields f(ctx.body, {"readSequence"});
  const auto settings = openSettings(ctx);
  const auto row =
      communication::visibleConversation(ctx.db, ctx.onlyParam(), settings, ctx.user());
  const auto read = communication::markRead(
      ctx, row, f.requiredInteger("readSequence", 0, std::numeric_limits<std::int64_t>::max()));
  // The answer reports the position that markRead returns, not the readSequence that was asked
  // for.
  return Result::of(Json{{"conversationId", row.documentId}, {"readSequence", read}});
}

Result assigneeList(Context& ctx) {
  // Called only for its 503 check. The settings it returns are not used.
  openSettings(ctx);
  return Result::of(communication::assignees(ctx.db));
}

std::string targetNumber(const BodyFields& f) {
  auto number = trim(f.requiredString("targetBusinessId", 64));
  // Upper-cases byte by byte, so " v1024 " is looked up as "V1024".
  std::transform(number.begin(), number.end(), number.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return number;
}

std::optional<std::string> subjectOf(const BodyFields& f) {
  auto subject = f.optionalString("subject", 1024);
  if (!subject) return std::nullopt;
  auto trimmed = trim(*subject);
  if (trimmed.empty()) return std::nullopt;
  // The 1024-byte limit applies when the field is read. The 100 code point limit applies after
  // trimming, so multi-byte text is measured in characters.
  if (codePointCount(trimmed) > 100) {
    throw badRequest("VALIDATION_ERROR", "会话主题不能超过 100 个字符");
  }
  return trimmed;
}

Result createDirect(Context& ctx) {
  BodyFields f(ctx.body, {"targetBusinessId", "subject"});
  const auto settings = openSettings(ctx);
  auto outcome =
      communication::openDirectConversation(ctx, settings, targetNumber(f), subjectOf(f));
  return Result::of(communication::conversationJson(ctx.db, outcome.row, ctx.user()),
                    Json{{"created", outcome.created}, {"reopened", outcome.reopened}});
}

Result createDirectWithMessage(Context& ctx) {
  BodyFields f(ctx.body,
               {"targetBusinessId", "subject", "clientMessageId", "text", "attachmentFileIds"});
  const auto settings = openSettings(ctx);
  // The message is validated before openDirectConversation runs. An invalid body therefore fails
  // before any conversation is created or reopened.
  const auto input = sendInput(f);
  auto outcome =
      communication::openDirectConversation(ctx, settings, targetNumber(f), subjectOf(f));
  auto sent = communication::sendAdminMessage(ctx, outcome.row, settings, input);
  return Result::of(
      Json{{"conversation", communication::conversationJson(ctx.db, outcome.row, ctx.user())},
           {"message", std::move(sent.message)}},
      Json{{"created", outcome.created},
           {"reopened", outcome.reopened},
           {"duplicate", sent.duplicate}});
}

Result queueSummary(Context& ctx) {
  const auto& actor = ctx.user();
  auto& db = ctx.db;
  // Counts every open unassigned support conversation, whatever the caller may see.
  const auto unassignedSupport =
      db.scalar(
            "SELECT COUNT(*) FROM conversations WHERE type = 'SUPPORT' AND status = 'OPEN' "
            "AND assignee_user_id IS NULL")
          .value_or(0);
  // The LEFT JOIN with COALESCE treats a conversation the admin never read as read up to 0. For
  // example, latest_sequence 1 with no reads row counts as unread. The admin's id is bound twice:
  // once as the reader and once as the assignee.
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
  // Only the hash is stored. The plain ticket leaves the server only in this response.
  const auto ticket = newSecret(48);
  const auto ttlSeconds =
      configuration::configurationInteger(db, "COMMUNICATION_SUPPORT", "realtimeTicketTtlSeconds");
  // The TTL is in seconds and the clock in milliseconds. A TTL of 60 at now 1,000,000 gives
  // 1,060,000.
  const auto expires = now + ttlSeconds * 1000;
  // Expired tickets are purged on each issue. The `<=` here matches the `>` in
  // redeemRealtimeTicket, so a ticket expiring exactly at now is both unusable and purged.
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
  // Length bounds are checked before taking the lock, so input that cannot be a ticket never
  // touches the database.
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
  // The ticket is spent before the permission check. An admin who has lost read access still uses
  // up the ticket and gets nothing.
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
  d.add("communicationConversations", {kReader, conversations});
  d.add("communicationConversation", {kReader, conversation});
  d.add("communicationMessages", {kReader, messages});
  d.add("communicationMessageSend", {kReplier, sendMessage});
  d.add("communicationConversationClaim", {kAssigner, claim});
  d.add("communicationConversationTransfer", {kAssigner, transfer});
  // Closing needs only the reply right here. Whether this caller may close this conversation is
  // decided by the store's rules.
  d.add("communicationConversationClose", {kReplier, closeConversation});
  d.add("communicationConversationRead", {kReader, markRead});
  d.add("communicationAssignees", {kAssigner, assigneeList});
  d.add("communicationDirectConversationCreate", {kDirectStarter, createDirect});
  d.add("communicationDirectConversationMessageCreate", {kDirectStarter, createDirectWithMessage});
  registerAttachmentHandlers(app);
}

}  // namespace krov::devapi
