/*
 * Loads, lists, renders and changes conversations for the admin console, using the decisions in
 * conversation_rules. Reads turn database rows into ConversationRow values and render them as Json
 * pages of conversations and messages. Every write checks the rules, changes rows directly or
 * through a versioned Command, reloads the row so it carries the new version and latest sequence,
 * and then calls announce, which fixes the current viewers and queues realtime frames on the
 * after-commit hook. Callers pass ConversationRow by reference and rely on it being refreshed
 * after each write.
 */
#include "communication/conversation_store.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <set>

#include "accounts/sessions.h"
#include "app.h"
#include "configuration/store.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "realtime/hub.h"
#include "store/versioned.h"
#include "store/where.h"
#include "system/audit.h"

namespace krov::devapi::communication {
namespace {

// Counted in code points, not bytes.
constexpr std::size_t kPreviewMax = 120;
// Both the default and the largest page of messages.
constexpr std::int64_t kMessagePage = 100;

// Handed to each Command below; it carries the not-found and version-conflict codes and messages
// for conversations.
const VersionedTable kConversationTable{"conversations",
                                        "document_id",
                                        "conversationId",
                                        "CONVERSATION_NOT_FOUND",
                                        "会话不存在或无权查看",
                                        "CONVERSATION_VERSION_CONFLICT",
                                        "会话已被其他人更新，请刷新后重试"};

// Renders an optional epoch-millisecond value as ISO text, or nothing; orNull then maps nothing to
// Json null.
std::optional<std::string> isoOrNull(const std::optional<std::int64_t>& ms) {
  if (!ms) return std::nullopt;
  return isoFromMs(*ms);
}

Json orNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json orNull(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Counts UTF-8 lead bytes, the ones not of the form 10xxxxxx, and cuts just before the (max+1)th,
// so a multibyte character is never split. Example: "你好吗" with max 2 counts the leads at bytes 0
// and 3, meets count == 2 at byte 6 and returns "你好". Shorter text is returned whole.
std::string firstCodePoints(const std::string& text, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (count == max) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

struct AdminName {
  std::string documentId, name;
};

// The name falls back from "first last" to either name alone, then the username, then the e-mail.
// It is empty when the id is absent or the admin row is gone.
std::optional<AdminName> adminName(Database& db, const std::optional<std::int64_t>& userId) {
  if (!userId) return std::nullopt;
  auto st = db.prepare(
      "SELECT document_id, COALESCE(firstname, '') AS firstname, COALESCE(lastname, '') AS "
      "lastname, COALESCE(username, '') AS username, email FROM admin_users WHERE id = ?");
  st.bindAll(*userId);
  if (!st.next()) return std::nullopt;
  auto first = st.text("firstname");
  auto last = st.text("lastname");
  std::string name = first.empty() ? last : (last.empty() ? first : first + " " + last);
  if (name.empty()) name = st.text("username");
  if (name.empty()) name = st.text("email");
  return AdminName{st.text("document_id"), name};
}

std::optional<std::int64_t> adminIdByDocument(Database& db, const std::string& documentId) {
  return db.scalar("SELECT id FROM admin_users WHERE document_id = ?", documentId);
}

struct Person {
  std::string type;  // OWNER, SERVICE_PROVIDER
  std::int64_t id = 0;
  std::string documentId, businessNo, nickname, accountStatus;
};

// Any type other than OWNER reads the service provider table.
std::optional<Person> findPerson(Database& db, const std::string& type, std::int64_t id) {
  const std::string table = type == "OWNER" ? "owners" : "service_providers";
  auto st = db.prepare("SELECT id, document_id, business_no, nickname, account_status FROM " +
                       table + " WHERE id = ?");
  st.bindAll(id);
  if (!st.next()) return std::nullopt;
  return Person{type,
                st.integer("id"),
                st.text("document_id"),
                st.text("business_no"),
                st.text("nickname"),
                st.text("account_status")};
}

// A leading 'V' selects owners and any other first letter selects providers, so callers check the
// format before relying on this.
std::optional<Person> findPersonByNumber(Database& db, const std::string& businessNo) {
  if (businessNo.empty()) return std::nullopt;
  const bool owner = businessNo[0] == 'V';
  const std::string table = owner ? "owners" : "service_providers";
  const auto id = db.scalar("SELECT id FROM " + table + " WHERE business_no = ?", businessNo);
  if (!id) return std::nullopt;
  return findPerson(db, owner ? "OWNER" : "SERVICE_PROVIDER", *id);
}

// The owner (or, for a provider's support conversation, the provider) the console talks to.
std::optional<Person> counterpartOf(Database& db, const ConversationRow& row) {
  if (row.counterpartType && row.counterpartId) {
    return findPerson(db, *row.counterpartType, *row.counterpartId);
  }
  if (row.orderId) {
    const auto owner = db.scalar("SELECT owner_id FROM orders WHERE id = ?", *row.orderId);
    if (owner) return findPerson(db, "OWNER", *owner);
  }
  return std::nullopt;
}

// Expects the column names produced by kRowColumns; nullable columns are read as optionals.
ConversationRow readRow(const Statement& st) {
  ConversationRow row;
  row.id = st.integer("id");
  row.documentId = st.text("document_id");
  row.type = st.text("type");
  row.status = st.text("status");
  row.orderNo = st.optText("order_no");
  row.subject = st.optText("subject");
  row.counterpartType = st.optText("counterpart_type");
  row.closeReason = st.optText("close_reason");
  row.lastPreview = st.optText("last_message_preview");
  row.lastSenderName = st.optText("last_message_sender_name");
  row.orderId = st.optInteger("order_id");
  row.counterpartId = st.optInteger("counterpart_id");
  row.originUserId = st.optInteger("origin_user_id");
  row.assigneeId = st.optInteger("assignee_user_id");
  row.assignmentSequence = st.optInteger("assignment_sequence");
  row.supportRound = st.optInteger("support_round");
  row.supportRoundOpenedAt = st.optInteger("support_round_opened_at");
  row.closedAt = st.optInteger("closed_at");
  row.closedById = st.optInteger("closed_by_user_id");
  row.latestSequence = st.integer("latest_sequence");
  row.version = st.integer("version");
  row.updatedAt = st.integer("updated_at");
  row.createdAt = st.integer("created_at");
  return row;
}

// Must stay in step with readRow and is used with the alias c.
constexpr const char* kRowColumns =
    "c.id, c.document_id, c.type, c.status, c.order_no, c.subject, c.counterpart_type, "
    "c.close_reason, c.last_message_preview, c.last_message_sender_name, c.order_id, "
    "c.counterpart_id, c.origin_user_id, c.assignee_user_id, c.assignment_sequence, "
    "c.support_round, c.support_round_opened_at, c.closed_at, c.closed_by_user_id, "
    "c.latest_sequence, c.version, c.updated_at, c.created_at";

// Zero when the admin has never read the conversation.
std::int64_t readSequenceOf(Database& db, std::int64_t conversationId, std::int64_t userId) {
  return db
      .scalar(
          "SELECT read_sequence FROM conversation_reads WHERE conversation_id = ? AND "
          "user_id = ?",
          conversationId, userId)
      .value_or(0);
}

// The slim projection the realtime channel carries.
Json projectionJson(Database& db, const ConversationRow& row) {
  const auto assignee = adminName(db, row.assigneeId);
  const auto closedBy = adminName(db, row.closedById);
  Json out{{"id", row.documentId},
           {"type", row.type},
           {"status", row.status},
           {"orderNo", orNull(row.orderNo)},
           {"assignmentSequence", orNull(row.assignmentSequence)},
           {"supportRound", orNull(row.supportRound)},
           {"supportRoundOpenedAt", orNull(isoOrNull(row.supportRoundOpenedAt))},
           {"assigneeAdminId", assignee ? Json(assignee->documentId) : Json(nullptr)},
           {"assigneeAdminName", assignee ? Json(assignee->name) : Json(nullptr)},
           {"closedAt", orNull(isoOrNull(row.closedAt))},
           {"closedByAdminId", closedBy ? Json(closedBy->documentId) : Json(nullptr)},
           {"closeReason", orNull(row.closeReason)},
           {"latestSequence", row.latestSequence},
           {"lastMessagePreview", orNull(row.lastPreview)},
           {"version", row.version},
           {"updatedAt", isoFromMs(row.updatedAt)}};
  if (row.type == "DIRECT") {
    const auto person = counterpartOf(db, row);
    const auto origin = adminName(db, row.originUserId);
    out["directTargetType"] = person ? Json(person->type) : Json(nullptr);
    out["directTargetBusinessId"] = person ? Json(person->businessNo) : Json(nullptr);
    out["originAdminId"] = origin ? Json(origin->documentId) : Json(nullptr);
    out["originAdminName"] = origin ? Json(origin->name) : Json(nullptr);
  }
  return out;
}

// Ordered by upload time and then id, so attachments come back in a stable order. Size is sent as
// a string and url is always null.
Json attachmentsOf(Database& db, const std::string& messageDocumentId) {
  Json items = Json::array();
  auto st = db.prepare(
      "SELECT bf.document_id, bf.file_no, bf.media_type, bf.mime_type, bf.status, bf.size_bytes, "
      "bf.width, bf.height, ca.original_filename, ca.validation_status FROM chat_attachments ca "
      "JOIN business_files bf ON bf.document_id = ca.document_id "
      "WHERE ca.message_document_id = ? ORDER BY ca.created_at, bf.document_id");
  st.bindAll(messageDocumentId);
  while (st.next()) {
    items.push_back(Json{{"documentId", st.text("document_id")},
                         {"fileNo", st.text("file_no")},
                         {"purpose", "CHAT_ATTACHMENT"},
                         {"status", st.text("status")},
                         {"mediaType", st.text("media_type")},
                         {"mimeType", st.text("mime_type")},
                         {"url", nullptr},
                         {"originalFilename", st.text("original_filename")},
                         {"sizeBytes", std::to_string(st.integer("size_bytes"))},
                         {"width", orNull(st.optInteger("width"))},
                         {"height", orNull(st.optInteger("height"))},
                         {"validationStatus", st.text("validation_status")}});
  }
  return items;
}

constexpr const char* kMessageColumns =
    "m.document_id, m.sequence, m.client_message_id, m.sender_type, m.sender_id, m.sender_name, "
    "m.sender_avatar_url, m.text, m.created_at";

Json messageJson(Database& db, const std::string& conversationDocumentId, const Statement& st) {
  const auto documentId = st.text("document_id");
  auto attachments = attachmentsOf(db, documentId);
  const auto text = st.optText("text");
  // MIXED when the message has both text and attachments, MEDIA when it has only attachments, TEXT
  // otherwise.
  const char* type = !attachments.empty() ? (text ? "MIXED" : "MEDIA") : "TEXT";
  return Json{{"id", documentId},
              {"conversationId", conversationDocumentId},
              {"sequence", st.integer("sequence")},
              {"clientMessageId", st.text("client_message_id")},
              {"senderType", st.text("sender_type")},
              {"senderId", st.text("sender_id")},
              {"senderNameSnapshot", st.text("sender_name")},
              {"senderAvatarUrl", orNull(st.optText("sender_avatar_url"))},
              {"type", type},
              {"text", orNull(text)},
              {"attachments", std::move(attachments)},
              {"createdAt", isoFromMs(st.integer("created_at"))}};
}

// The lookup is scoped to one sender, so equal client ids from different senders do not collide.
std::optional<Json> messageByClientId(Database& db, const ConversationRow& row,
                                      const std::string& senderType, const std::string& senderId,
                                      const std::string& clientMessageId) {
  auto st = db.prepare(std::string("SELECT ") + kMessageColumns +
                       " FROM conversation_messages m WHERE m.conversation_id = ? AND "
                       "m.sender_type = ? AND m.sender_id = ? AND m.client_message_id = ?");
  st.bindAll(row.id, senderType, senderId, clientMessageId);
  if (!st.next()) return std::nullopt;
  return messageJson(db, row.documentId, st);
}

Json messageBySequence(Database& db, const ConversationRow& row, std::int64_t sequence) {
  auto st = db.prepare(std::string("SELECT ") + kMessageColumns +
                       " FROM conversation_messages m WHERE m.conversation_id = ? AND "
                       "m.sequence = ?");
  st.bindAll(row.id, sequence);
  // Called only right after the insert that created this sequence.
  if (!st.next()) throw std::runtime_error("message vanished after insert");
  return messageJson(db, row.documentId, st);
}

// The admins who may see the conversation now: the receivers of its events.
std::vector<std::int64_t> viewers(Database& db, const ConversationRow& row,
                                  const Settings& settings) {
  std::vector<std::int64_t> ids;
  {
    auto st = db.prepare("SELECT id FROM admin_users WHERE is_active = 1 AND blocked = 0");
    while (st.next()) ids.push_back(st.integer("id"));
  }
  std::vector<std::int64_t> out;
  for (const auto id : ids) {
    const auto actor = loadActor(db, id);
    if (actor.has("communication-center.read") && visibleTo(db, row, settings, actor)) {
      out.push_back(id);
    }
  }
  return out;
}

// Receivers are fixed now, from the state inside the current write. Frames are serialised once and
// queued on ctx.afterCommit instead of being sent at once. The callback copies receivers and
// frames but holds the hub by reference.
void announce(Context& ctx, const ConversationRow& row, const Settings& settings,
              std::vector<Json> events) {
  const auto receivers = viewers(ctx.db, row, settings);
  std::vector<std::string> frames;
  for (auto& event : events) frames.push_back(event.dump());
  ctx.afterCommit.add([&hub = ctx.app.hub(), receivers, frames] {
    for (const auto id : receivers) {
      for (const auto& frame : frames) hub.sendToUser(id, frame);
    }
  });
}

// Dereferences without a check: the row must still exist, which holds for the rows reloaded inside
// the same write.
ConversationRow reload(Database& db, const ConversationRow& row) {
  return *findConversation(db, row.documentId);
}

Json conversationUpdated(Context& ctx, const ConversationRow& row) {
  return realtimeEvent("conversation.updated", projectionJson(ctx.db, row),
                       isoFromMs(ctx.app.clock().nowMs()), ctx.requestId);
}

// Text wins, cut to 120 code points. Without text, the first attachment's media type picks a
// label, and any type other than IMAGE or VIDEO reads as a file. With neither, the preview is
// empty.
std::string previewOf(const std::optional<std::string>& text, const Json& attachments) {
  if (text) return firstCodePoints(*text, kPreviewMax);
  if (attachments.empty()) return "";
  const auto kind = attachments.front().value("mediaType", "");
  if (kind == "IMAGE") return "[图片]";
  if (kind == "VIDEO") return "[视频]";
  return "[文件]";
}

struct NewMessage {
  std::string senderType, senderId, senderName, clientMessageId;
  std::optional<std::string> text;
  std::vector<std::string> attachmentIds;
};

// Appends the next sequence and binds the attachments; returns the stored message.
Json appendMessage(Database& db, ConversationRow& row, const NewMessage& m, std::int64_t now) {
  const auto sequence = row.latestSequence + 1;
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO conversation_messages (document_id, conversation_id, sequence, "
      "client_message_id, sender_type, sender_id, sender_name, text, created_at) "
      "VALUES (?,?,?,?,?,?,?,?,?)",
      documentId, row.id, sequence, m.clientMessageId, m.senderType, m.senderId, m.senderName,
      m.text, now);
  for (const auto& id : m.attachmentIds) {
    db.run("UPDATE chat_attachments SET message_document_id = ? WHERE document_id = ?", documentId,
           id);
    db.run("UPDATE business_files SET status = 'SENT' WHERE document_id = ?", id);
  }
  // Must come after the attachment binding, otherwise the returned message and its preview would
  // show no attachments.
  auto message = messageBySequence(db, row, sequence);
  const auto preview = previewOf(m.text, message["attachments"]);
  db.run(
      "UPDATE conversations SET latest_sequence = ?, last_message_preview = ?, "
      "last_message_sender_name = ?, updated_at = ? WHERE id = ?",
      sequence, preview, m.senderName, now, row.id);
  row = reload(db, row);
  return message;
}

// MAX keeps the position from moving backwards: a stored 8 stays 8 when 5 is written.
void raiseAdminRead(Database& db, std::int64_t conversationId, std::int64_t userId,
                    std::int64_t sequence) {
  db.run(
      "INSERT INTO conversation_reads (conversation_id, user_id, read_sequence) VALUES (?,?,?) "
      "ON CONFLICT (conversation_id, user_id) DO UPDATE SET read_sequence = "
      "MAX(read_sequence, excluded.read_sequence)",
      conversationId, userId, sequence);
}

// OR IGNORE makes a repeated grant do nothing.
void grantAccess(Database& db, std::int64_t conversationId, std::int64_t userId) {
  db.run("INSERT OR IGNORE INTO conversation_access (conversation_id, user_id) VALUES (?, ?)",
         conversationId, userId);
}

// Accepts only a whole decimal integer: empty text, trailing characters such as "12a", a leading
// '+' or space, and out-of-range values all fail.
bool parseInt(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

ApiFailure badCursor() { return badRequest("CURSOR_INVALID", "分页游标无效"); }

// Absent means the fallback. Present but unparsable or outside 1..max, including an empty value,
// is a 400.
std::int64_t limitFrom(const Request& request, std::int64_t fallback, std::int64_t max) {
  const auto raw = request.queryValue("limit");
  if (!raw) return fallback;
  std::int64_t value = 0;
  if (!parseInt(*raw, value) || value < 1 || value > max) {
    throw badRequest("VALIDATION_ERROR", "limit 须为 1 到 " + std::to_string(max) + " 的整数");
  }
  return value;
}

// V or D followed by at least five digits.
const std::regex kBusinessNo("^[VD][0-9]{5,}$");

}  // namespace

// Non-string entries of the allowed attachment types are dropped, and a value that is not an array
// leaves the list empty, which makes sendAdminMessage refuse every attachment.
Settings readSettings(Database& db) {
  constexpr const char* kDomain = "COMMUNICATION_SUPPORT";
  Settings s;
  s.situation.mode = parseMode(configuration::configurationValue(db, kDomain, "mode"));
  s.situation.accessMode = parseAccessMode(
      configuration::configurationValue(db, kDomain, "directConversationAccessMode"));
  s.messageMaxLength = configuration::configurationInteger(db, kDomain, "messageMaxLength");
  s.attachmentMaxCount =
      configuration::configurationInteger(db, kDomain, "messageAttachmentMaxCount");
  s.videoMaxCount = configuration::configurationInteger(db, kDomain, "messageVideoMaxCount");
  const auto types = configuration::configurationValue(db, kDomain, "allowedAttachmentTypes");
  if (types.is_array()) {
    for (const auto& t : types) {
      if (t.is_string()) s.allowedTypes.push_back(t.get<std::string>());
    }
  }
  return s;
}

Json capabilitiesJson(const Settings& settings, const Actor& actor) {
  return Json{{"mode", modeName(settings.situation.mode)},
              {"modeVersion", 1},
              {"realtime", {{"enabled", true}, {"transport", "WEBSOCKET"}}},
              {"canReply", actor.has("communication-center.reply")},
              {"canAssign", actor.has("communication-center.assign")},
              {"directConversationAccessMode", accessModeName(settings.situation.accessMode)},
              {"messageMaxLength", settings.messageMaxLength},
              {"messageAttachmentMaxCount", settings.attachmentMaxCount},
              {"messageVideoMaxCount", settings.videoMaxCount},
              {"allowedAttachmentTypes", settings.allowedTypes}};
}

// holdsAll is the "*" permission, which also lifts visibility limits in visibleTo and
// listConversations.
AdminFacts adminFacts(const Actor& actor) {
  return AdminFacts{actor.userId, actor.has("communication-center.reply"),
                    actor.has("communication-center.assign"), actor.permissions.count("*") > 0};
}

std::optional<ConversationRow> findConversation(Database& db, const std::string& documentId) {
  auto st = db.prepare(std::string("SELECT ") + kRowColumns +
                       " FROM conversations c WHERE c.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return readRow(st);
}

// Only DIRECT conversations are restricted: they are visible in shared mode, to a holder of "*",
// or to an admin with an access row.
bool visibleTo(Database& db, const ConversationRow& row, const Settings& settings,
               const Actor& actor) {
  if (row.type != "DIRECT") return true;
  if (settings.situation.accessMode == AccessMode::SharedVisible) return true;
  if (actor.permissions.count("*") > 0) return true;
  return db
      .scalar("SELECT 1 FROM conversation_access WHERE conversation_id = ? AND user_id = ?", row.id,
              actor.userId)
      .has_value();
}

ConversationRow visibleConversation(Database& db, const std::string& documentId,
                                    const Settings& settings, const Actor& actor) {
  auto row = findConversation(db, documentId);
  // A missing and a hidden conversation give the same 404, so the response does not tell them
  // apart.
  if (!row || !visibleTo(db, *row, settings, actor)) {
    throw notFound("CONVERSATION_NOT_FOUND", "会话不存在或无权查看",
                   Json{{"conversationId", documentId}});
  }
  return *row;
}

// The full list and detail shape: the projection plus order id, counterpart, subject, the caller's
// own read position and unread count, and every participant's read state.
Json conversationJson(Database& db, const ConversationRow& row, const Actor& actor) {
  auto out = projectionJson(db, row);
  if (row.type != "DIRECT") {
    out["directTargetType"] = nullptr;
    out["directTargetBusinessId"] = nullptr;
    out["originAdminId"] = nullptr;
    out["originAdminName"] = nullptr;
  }
  std::optional<std::string> orderDocumentId;
  if (row.orderId) {
    auto st = db.prepare("SELECT document_id FROM orders WHERE id = ?");
    st.bindAll(*row.orderId);
    if (st.next()) orderDocumentId = st.text("document_id");
  }
  out["orderId"] = orNull(orderDocumentId);
  const auto person = counterpartOf(db, row);
  out["counterpart"] = person ? Json{{"participantType", person->type},
                                     {"participantId", person->documentId},
                                     {"profileId", person->documentId},
                                     {"businessId", person->businessNo},
                                     {"displayName", person->nickname}}
                              : Json(nullptr);
  out["subject"] = orNull(row.subject);
  out["lastMessageSenderName"] = orNull(row.lastSenderName);
  out["createdAt"] = isoFromMs(row.createdAt);
  const auto read = readSequenceOf(db, row.id, actor.userId);
  out["readSequence"] = read;
  // Clamped at zero; for example latest 10 with read 7 gives 3 unread.
  out["unreadCount"] = std::max<std::int64_t>(0, row.latestSequence - read);
  // Customer read states come first, sorted by type and id, followed by admin states in admin id
  // order.
  Json states = Json::array();
  {
    auto st = db.prepare(
        "SELECT participant_type, participant_id, read_sequence FROM "
        "conversation_participant_reads WHERE conversation_id = ? ORDER BY participant_type, "
        "participant_id");
    st.bindAll(row.id);
    while (st.next()) {
      states.push_back(Json{{"participantType", st.text("participant_type")},
                            {"participantId", st.text("participant_id")},
                            {"readSequence", st.integer("read_sequence")}});
    }
  }
  {
    auto st = db.prepare(
        "SELECT a.document_id AS admin_id, r.read_sequence FROM conversation_reads r "
        "JOIN admin_users a ON a.id = r.user_id WHERE r.conversation_id = ? ORDER BY a.id");
    st.bindAll(row.id);
    while (st.next()) {
      states.push_back(Json{{"participantType", "ADMIN"},
                            {"participantId", st.text("admin_id")},
                            {"readSequence", st.integer("read_sequence")}});
    }
  }
  out["participantReadStates"] = std::move(states);
  return out;
}

// For type and status, absent, empty or ALL means no filter, and any other unlisted value is a
// 400. unreadOnly is true only for "true" or "1".
ConversationFilter parseConversationFilter(const Request& request) {
  ConversationFilter f;
  const auto pick = [&](const char* name,
                        std::initializer_list<const char*> allowed) -> std::optional<std::string> {
    auto value = request.queryValue(name);
    if (!value || value->empty() || *value == "ALL") return std::nullopt;
    for (const auto* a : allowed) {
      if (*value == a) return value;
    }
    throw badRequest("VALIDATION_ERROR", std::string(name) + " 取值无效");
  };
  f.type = pick("type", {"ORDER", "SUPPORT", "DIRECT"});
  f.status = pick("status", {"OPEN", "READ_ONLY", "CLOSED"});
  // Any value up to 256 characters is accepted; "UNASSIGNED" is recognised later by
  // listConversations.
  if (auto a = request.queryValue("assigneeAdminId"); a && !a->empty() && *a != "ALL") {
    if (a->size() > 256) throw badRequest("VALIDATION_ERROR", "assigneeAdminId 取值无效");
    f.assignee = *a;
  }
  if (auto u = request.queryValue("unreadOnly")) f.unreadOnly = *u == "true" || *u == "1";
  // Trimmed first; over 80 code points is refused, and text that is empty after trimming sets no
  // search.
  if (auto q = request.queryValue("q")) {
    auto text = trim(*q);
    if (codePointCount(text) > 80)
      throw badRequest("VALIDATION_ERROR", "搜索内容不能超过 80 个字符");
    if (!text.empty()) f.q = text;
  }
  if (auto c = request.queryValue("cursor"); c && !c->empty()) f.cursor = *c;
  f.limit = limitFrom(request, 50, 100);
  return f;
}

// Keyset pagination ordered by updated time then id, both descending. One extra row is fetched to
// learn whether another page exists.
Json listConversations(Database& db, const ConversationFilter& filter, const Settings& settings,
                       const Actor& actor) {
  SqlWhere where;
  if (filter.type) where.add("c.type = ?", {*filter.type});
  if (filter.status) where.add("c.status = ?", {*filter.status});
  if (filter.assignee) {
    // An unknown admin document id makes the subquery NULL, and "= NULL" matches no row, so the
    // page is empty.
    if (*filter.assignee == "UNASSIGNED") {
      where.add("c.assignee_user_id IS NULL");
    } else {
      where.add("c.assignee_user_id = (SELECT id FROM admin_users WHERE document_id = ?)",
                {*filter.assignee});
    }
  }
  // A conversation the caller never read counts as read up to 0, so any message makes it unread.
  if (filter.unreadOnly) {
    where.add(
        "c.latest_sequence > COALESCE((SELECT read_sequence FROM conversation_reads r WHERE "
        "r.conversation_id = c.id AND r.user_id = ?), 0)",
        {actor.userId});
  }
  // The same visibility rule as visibleTo, written in SQL so hidden DIRECT conversations never
  // enter the page.
  if (settings.situation.accessMode == AccessMode::PerAdminIsolated &&
      actor.permissions.count("*") == 0) {
    where.add(
        "c.type <> 'DIRECT' OR EXISTS (SELECT 1 FROM conversation_access x WHERE "
        "x.conversation_id = c.id AND x.user_id = ?)",
        {actor.userId});
  }
  // Matches an exact document id, or the pattern against the order number, subject, nickname or
  // business number of the owner or provider (through the counterpart or the order), and the
  // assignee's name or username. The nine values follow the placeholders in order.
  if (filter.q) {
    const auto like = containsPattern(*filter.q);
    where.add(
        "c.document_id = ? OR c.order_no LIKE ? ESCAPE '\\' OR c.subject LIKE ? ESCAPE '\\' "
        "OR EXISTS (SELECT 1 FROM owners o WHERE (o.id = c.counterpart_id AND "
        "c.counterpart_type = 'OWNER' OR o.id = (SELECT owner_id FROM orders WHERE id = "
        "c.order_id)) AND (o.nickname LIKE ? ESCAPE '\\' OR o.business_no LIKE ? ESCAPE '\\')) "
        "OR EXISTS (SELECT 1 FROM service_providers p WHERE (p.id = c.counterpart_id AND "
        "c.counterpart_type = 'SERVICE_PROVIDER' OR p.id = (SELECT service_provider_id FROM "
        "orders WHERE id = c.order_id)) AND (p.nickname LIKE ? ESCAPE '\\' OR p.business_no "
        "LIKE ? ESCAPE '\\')) "
        "OR EXISTS (SELECT 1 FROM admin_users a WHERE a.id = c.assignee_user_id AND "
        "(COALESCE(a.firstname, '') || ' ' || COALESCE(a.lastname, '') LIKE ? ESCAPE '\\' OR "
        "a.username LIKE ? ESCAPE '\\'))",
        {*filter.q, like, like, like, like, like, like, like, like});
  }
  // Example: "5000.42" keeps rows updated before 5000, or at 5000 with an id below 42. A missing
  // dot or a non-integer part is a 400.
  if (filter.cursor) {
    // "<updatedAt>.<id>" of the last item of the previous page.
    const auto& c = *filter.cursor;
    const auto dot = c.find('.');
    std::int64_t updated = 0, id = 0;
    if (dot == std::string::npos || !parseInt(std::string_view(c).substr(0, dot), updated) ||
        !parseInt(std::string_view(c).substr(dot + 1), id)) {
      throw badCursor();
    }
    where.add("c.updated_at < ? OR (c.updated_at = ? AND c.id < ?)", {updated, updated, id});
  }
  auto st = db.prepare(std::string("SELECT ") + kRowColumns + " FROM conversations c" +
                       where.sql() + " ORDER BY c.updated_at DESC, c.id DESC LIMIT ?");
  // limit + 1 binds to the final LIMIT placeholder after all filter values.
  st.bindValues(where.values({filter.limit + 1}));
  std::vector<ConversationRow> rows;
  while (st.next()) rows.push_back(readRow(st));
  const bool more = static_cast<std::int64_t>(rows.size()) > filter.limit;
  if (more) rows.pop_back();
  Json items = Json::array();
  for (const auto& row : rows) items.push_back(conversationJson(db, row, actor));
  Json next = nullptr;
  if (more) {
    // Built from the last row kept, after the extra row was dropped.
    next = std::to_string(rows.back().updatedAt) + "." + std::to_string(rows.back().id);
  }
  return Json{{"items", std::move(items)},
              {"page", {{"nextCursor", next}, {"limit", filter.limit}}}};
}

// Two modes. afterSequence returns messages after it, oldest first, for catching up, with hasMore
// but no cursor. Otherwise it pages backwards from the newest, with cursor "s<lowest sequence
// shown>". Example with latest 250 and limit 100: sequences 151..250 and cursor "s151", then
// 51..150 and "s51", then 1..50 with no more.
Json listMessages(Database& db, const ConversationRow& row, const Request& request) {
  const auto limit = limitFrom(request, kMessagePage, kMessagePage);
  const auto after = request.queryValue("afterSequence");
  const auto cursor = request.queryValue("cursor");
  Json items = Json::array();
  if (after && !after->empty()) {
    // The two modes cannot be combined.
    if (cursor && !cursor->empty()) {
      throw badRequest("VALIDATION_ERROR", "cursor 与 afterSequence 不能同时使用");
    }
    std::int64_t from = 0;
    if (!parseInt(*after, from) || from < 0) {
      throw badRequest("VALIDATION_ERROR", "afterSequence 须为非负整数");
    }
    auto st = db.prepare(std::string("SELECT ") + kMessageColumns +
                         " FROM conversation_messages m WHERE m.conversation_id = ? AND "
                         "m.sequence > ? ORDER BY m.sequence LIMIT ?");
    st.bindAll(row.id, from, limit + 1);
    while (st.next()) items.push_back(messageJson(db, row.documentId, st));
    const bool more = static_cast<std::int64_t>(items.size()) > limit;
    if (more) items.erase(items.end() - 1);
    return Json{{"items", std::move(items)},
                {"page", {{"nextCursor", nullptr}, {"hasMore", more}, {"limit", limit}}},
                {"latestSequence", row.latestSequence}};
  }
  // Newest page first: the cursor is the lowest sequence already shown.
  std::int64_t below = row.latestSequence + 1;
  if (cursor && !cursor->empty()) {
    // The cursor must be 's' followed by a positive integer.
    if (cursor->rfind("s", 0) != 0 || !parseInt(std::string_view(*cursor).substr(1), below) ||
        below < 1) {
      throw badCursor();
    }
  }
  auto st = db.prepare(std::string("SELECT ") + kMessageColumns +
                       " FROM conversation_messages m WHERE m.conversation_id = ? AND "
                       "m.sequence < ? ORDER BY m.sequence DESC LIMIT ?");
  st.bindAll(row.id, below, limit + 1);
  std::vector<Json> page;
  while (st.next()) page.push_back(messageJson(db, row.documentId, st));
  const bool more = static_cast<std::int64_t>(page.size()) > limit;
  if (more) page.pop_back();
  // Fetched newest first to apply the limit, then reversed so each page reads in ascending order.
  std::reverse(page.begin(), page.end());
  Json next = nullptr;
  if (more && !page.empty()) {
    next = "s" + std::to_string(page.front()["sequence"].get<std::int64_t>());
  }
  for (auto& m : page) items.push_back(std::move(m));
  return Json{{"items", std::move(items)},
              {"page", {{"nextCursor", next}, {"hasMore", more}, {"limit", limit}}},
              {"latestSequence", row.latestSequence}};
}

// The replay check comes first: resending a known client message id returns the stored message
// flagged as a replay, even if the rules would now refuse. After that: the rule refusal, text and
// attachment checks, the append, raising the sender's own read position, and three realtime
// events.
Sent sendAdminMessage(Context& ctx, ConversationRow& row, const Settings& settings,
                      const SendInput& input) {
  auto& db = ctx.db;
  const auto& actor = ctx.user();
  if (auto replay = messageByClientId(db, row, "ADMIN", actor.documentId, input.clientMessageId)) {
    return Sent{std::move(*replay), true};
  }
  if (auto refusal = sendRefusal(settings.situation, row.facts(), adminFacts(actor))) {
    throw *refusal;
  }
  // Length is measured in code points against the configured maximum.
  if (input.text &&
      codePointCount(*input.text) > static_cast<std::size_t>(settings.messageMaxLength)) {
    throw badRequest("MESSAGE_TOO_LONG",
                     "消息不能超过 " + std::to_string(settings.messageMaxLength) + " 个字符");
  }
  if (!input.text && input.attachmentIds.empty()) {
    throw badRequest("MESSAGE_EMPTY", "消息内容和附件不能同时为空");
  }
  if (static_cast<std::int64_t>(input.attachmentIds.size()) > settings.attachmentMaxCount) {
    throw badRequest("MESSAGE_ATTACHMENT_LIMIT",
                     "单条消息最多上传 " + std::to_string(settings.attachmentMaxCount) + " 个附件");
  }
  std::set<std::string> seen;
  std::int64_t videos = 0;
  // Each attachment must be unique in the request, uploaded by the caller, not yet sent, PASSED,
  // and of an allowed media type; videos are counted for a separate limit.
  for (const auto& id : input.attachmentIds) {
    if (!seen.insert(id).second) {
      throw badRequest("MESSAGE_ATTACHMENT_DUPLICATE", "同一附件不能重复发送");
    }
    auto st = db.prepare(
        "SELECT ca.uploaded_by_user_id, ca.validation_status, ca.message_document_id IS NOT NULL "
        "AS sent, bf.media_type FROM chat_attachments ca JOIN business_files bf ON "
        "bf.document_id = ca.document_id WHERE ca.document_id = ?");
    st.bindAll(id);
    // A missing attachment, someone else's, and one already sent share one failure.
    if (!st.next() || st.integer("uploaded_by_user_id") != actor.userId || st.flag("sent")) {
      throw badRequest("MESSAGE_ATTACHMENT_INVALID", "附件不存在、已发送或不属于当前账号",
                       Json{{"attachmentId", id}});
    }
    if (st.text("validation_status") != "PASSED") {
      throw badRequest("MESSAGE_ATTACHMENT_NOT_PASSED", "附件尚未通过安全校验，请重新选择",
                       Json{{"attachmentId", id}});
    }
    const auto media = st.text("media_type");
    if (std::find(settings.allowedTypes.begin(), settings.allowedTypes.end(), media) ==
        settings.allowedTypes.end()) {
      throw badRequest("MESSAGE_ATTACHMENT_TYPE_FORBIDDEN", "当前通讯配置不允许上传该附件类型");
    }
    if (media == "VIDEO") ++videos;
  }
  if (videos > settings.videoMaxCount) {
    throw badRequest("MESSAGE_VIDEO_LIMIT",
                     "单条消息最多上传 " + std::to_string(settings.videoMaxCount) + " 个视频");
  }
  const auto now = ctx.app.clock().nowMs();
  auto message = appendMessage(db, row,
                               NewMessage{"ADMIN", actor.documentId, actor.displayName,
                                          input.clientMessageId, input.text, input.attachmentIds},
                               now);
  // row.latestSequence now holds the new message's sequence because appendMessage reloaded the
  // row.
  raiseAdminRead(db, row.id, actor.userId, row.latestSequence);
  const auto occurred = isoFromMs(now);
  announce(ctx, row, settings,
           {realtimeEvent("message.created",
                          Json{{"conversationId", row.documentId}, {"message", message}}, occurred,
                          ctx.requestId),
            conversationUpdated(ctx, row),
            realtimeEvent("read.updated",
                          Json{{"conversationId", row.documentId},
                               {"participantType", "ADMIN"},
                               {"participantId", actor.documentId},
                               {"readSequence", row.latestSequence},
                               {"updatedAt", occurred}},
                          occurred, ctx.requestId)});
  return Sent{std::move(message), false};
}

// Posts as the owner or the provider of the conversation, not as an admin. OWNER resolves when the
// counterpart is an owner or there is none (the order's owner); the provider resolves from a
// provider counterpart or else the order. With no matching person it is a 400. A requested
// attachment kind becomes a demo file uploaded by the lowest admin id, or 1.
Json postPartyMessage(Context& ctx, ConversationRow& row, const std::string& party,
                      const std::string& text, std::optional<std::string> attachmentKind,
                      bool announceIt) {
  auto& db = ctx.db;
  std::optional<Person> person;
  if (party == "OWNER") {
    if (row.counterpartType.value_or("OWNER") == "OWNER") person = counterpartOf(db, row);
  } else if (row.counterpartType && *row.counterpartType == "SERVICE_PROVIDER") {
    person = counterpartOf(db, row);
  } else if (row.orderId) {
    const auto provider =
        db.scalar("SELECT service_provider_id FROM orders WHERE id = ?", *row.orderId);
    if (provider) person = findPerson(db, "SERVICE_PROVIDER", *provider);
  }
  if (!person) {
    throw badRequest("VALIDATION_ERROR", "该会话没有这一方的成员", Json{{"party", party}});
  }
  const auto now = ctx.app.clock().nowMs();
  std::vector<std::string> attachmentIds;
  if (attachmentKind) {
    const auto uploader = db.scalar("SELECT MIN(id) FROM admin_users").value_or(1);
    attachmentIds.push_back(storeDemoChatFile(db, *attachmentKind, uploader, now, 2));
  }
  // Whitespace-only text is stored as no text.
  const auto trimmed = trim(text);
  auto message = appendMessage(
      db, row,
      NewMessage{party, person->documentId, person->nickname,
                 party == "OWNER" ? "owner:" + newUuid() : "provider:" + newUuid(),
                 trimmed.empty() ? std::nullopt : std::optional(trimmed), attachmentIds},
      now);
  // The sender is marked as having read through their own message.
  db.run(
      "INSERT INTO conversation_participant_reads (conversation_id, participant_type, "
      "participant_id, read_sequence) VALUES (?,?,?,?) ON CONFLICT (conversation_id, "
      "participant_type, participant_id) DO UPDATE SET read_sequence = excluded.read_sequence",
      row.id, party, person->documentId, row.latestSequence);
  if (announceIt) {
    // Settings are read again here because none are passed in; with announceIt false nothing is
    // queued.
    announce(ctx, row, readSettings(db),
             {realtimeEvent("message.created",
                            Json{{"conversationId", row.documentId}, {"message", message}},
                            isoFromMs(now), ctx.requestId),
              conversationUpdated(ctx, row)});
  }
  return message;
}

// The caller's expected version is given to the Command before the rule check. Each assignment
// raises assignment_sequence, with NULL counting as 0, so a first claim sets it to 1.
void claim(Context& ctx, ConversationRow& row, const Settings& settings,
           std::int64_t expectedVersion) {
  Command command(ctx.commandScope(), kConversationTable, row.documentId);
  command.expectVersion(expectedVersion, row.version);
  command.require(claimRefusal(settings.situation, row.facts(), adminFacts(ctx.user())));
  const auto now = ctx.app.clock().nowMs();
  command.update(
      "assignee_user_id = ?, assignment_sequence = COALESCE(assignment_sequence, 0) + 1, "
      "updated_at = ?",
      ctx.user().userId, now);
  command.audit(AuditEntry{"COMMUNICATION", "CONVERSATION_CLAIMED", "conversation", row.documentId,
                           std::nullopt, Json{{"assigneeAdminId", nullptr}},
                           Json{{"assigneeAdminId", ctx.user().documentId}}});
  row = reload(ctx.db, row);
  announce(ctx, row, settings, {conversationUpdated(ctx, row)});
}

// The rule check runs before the target is validated. The target must exist and hold both read and
// reply permissions, and must differ from the current assignee. The target gets an access row so
// an isolated DIRECT conversation becomes visible to them; existing access rows are left in place.
void transfer(Context& ctx, ConversationRow& row, const Settings& settings,
              const std::string& assigneeAdminId, std::int64_t expectedVersion,
              const std::string& reason) {
  Command command(ctx.commandScope(), kConversationTable, row.documentId);
  command.expectVersion(expectedVersion, row.version);
  command.require(transferRefusal(settings.situation, row.facts(), adminFacts(ctx.user())));
  const auto target = adminIdByDocument(ctx.db, assigneeAdminId);
  std::optional<Actor> targetActor;
  if (target) targetActor = loadActor(ctx.db, *target);
  if (!targetActor || !targetActor->has("communication-center.read") ||
      !targetActor->has("communication-center.reply")) {
    throw badRequest("TRANSFER_TARGET_INVALID", "目标客服不存在或不具备会话读写权限");
  }
  // The dereference holds because targetActor is only set when target was found.
  if (row.assigneeId && *row.assigneeId == *target) {
    throw conflict("TRANSFER_TARGET_UNCHANGED", "目标客服与当前承接客服相同");
  }
  const auto before = adminName(ctx.db, row.assigneeId);
  const auto now = ctx.app.clock().nowMs();
  command.update(
      "assignee_user_id = ?, assignment_sequence = COALESCE(assignment_sequence, 0) + 1, "
      "updated_at = ?",
      *target, now);
  grantAccess(ctx.db, row.id, *target);
  command.audit(AuditEntry{"COMMUNICATION", "CONVERSATION_TRANSFERRED", "conversation",
                           row.documentId, reason,
                           Json{{"assigneeAdminId", before ? Json(before->documentId) : Json()}},
                           Json{{"assigneeAdminId", assigneeAdminId}}});
  row = reload(ctx.db, row);
  announce(ctx, row, settings, {conversationUpdated(ctx, row)});
}

// Sets CLOSED with time, closer and reason; the assignee stays as it was.
void close(Context& ctx, ConversationRow& row, const Settings& settings,
           std::int64_t expectedVersion, const std::string& reason) {
  Command command(ctx.commandScope(), kConversationTable, row.documentId);
  command.expectVersion(expectedVersion, row.version);
  command.require(closeRefusal(settings.situation, row.facts(), adminFacts(ctx.user())));
  const auto now = ctx.app.clock().nowMs();
  command.update(
      "status = 'CLOSED', closed_at = ?, closed_by_user_id = ?, close_reason = ?, updated_at = ?",
      now, ctx.user().userId, reason, now);
  command.audit(AuditEntry{"COMMUNICATION", "CONVERSATION_CLOSED", "conversation", row.documentId,
                           reason, Json{{"status", row.status}}, Json{{"status", "CLOSED"}}});
  row = reload(ctx.db, row);
  announce(ctx, row, settings, {conversationUpdated(ctx, row)});
}

// Clamped by nextReadSequence; when the position would not move, the current value is returned and
// no event is sent.
std::int64_t markRead(Context& ctx, const ConversationRow& row, std::int64_t asked) {
  const auto& actor = ctx.user();
  const auto current = readSequenceOf(ctx.db, row.id, actor.userId);
  const auto next = nextReadSequence(current, asked, row.latestSequence);
  if (next == current) return current;
  raiseAdminRead(ctx.db, row.id, actor.userId, next);
  const auto occurred = isoFromMs(ctx.app.clock().nowMs());
  announce(ctx, row, readSettings(ctx.db),
           {realtimeEvent("read.updated",
                          Json{{"conversationId", row.documentId},
                               {"participantType", "ADMIN"},
                               {"participantId", actor.documentId},
                               {"readSequence", next},
                               {"updatedAt", occurred}},
                          occurred, ctx.requestId)});
  return next;
}

// The same permission test that transfer applies to its target, so this list gives the valid
// transfer targets.
Json assignees(Database& db) {
  Json items = Json::array();
  std::vector<std::int64_t> ids;
  {
    auto st =
        db.prepare("SELECT id FROM admin_users WHERE is_active = 1 AND blocked = 0 ORDER BY id");
    while (st.next()) ids.push_back(st.integer("id"));
  }
  for (const auto id : ids) {
    const auto actor = loadActor(db, id);
    if (actor.has("communication-center.read") && actor.has("communication-center.reply")) {
      items.push_back(Json{{"adminId", actor.documentId}, {"displayName", actor.displayName}});
    }
  }
  return items;
}

// Both read-only and disabled modes report COMMUNICATION_READ_ONLY. After the target checks, the
// latest DIRECT conversation with the person is reused (in isolated mode only one the caller can
// access): an OPEN one is returned unchanged, and any other is reopened and assigned to the
// caller. Otherwise a new one is created with the caller as origin and assignee. The second flag
// of the outcome is set only for a new conversation, the third only for a reopened one.
DirectOutcome openDirectConversation(Context& ctx, const Settings& settings,
                                     const std::string& targetBusinessId,
                                     const std::optional<std::string>& subject) {
  auto& db = ctx.db;
  const auto& actor = ctx.user();
  if (settings.situation.mode != Mode::Active) {
    throw ApiFailure(409, "COMMUNICATION_READ_ONLY", "当前账号或通讯配置不允许新建一对一会话");
  }
  // The length cap is checked after the pattern, so long digit runs match the pattern but are
  // still refused.
  if (!std::regex_match(targetBusinessId, kBusinessNo) || targetBusinessId.size() > 32) {
    throw badRequest("TARGET_BUSINESS_ID_INVALID", "请输入 V 或 D 开头并带至少 5 位数字的业务编号");
  }
  const auto person = findPersonByNumber(db, targetBusinessId);
  if (!person)
    throw notFound("USER_NOT_FOUND", "用户不存在", Json{{"businessNo", targetBusinessId}});
  if (person->accountStatus != "ACTIVE") {
    throw conflict("TARGET_ACCOUNT_BLOCKED", "账号已停用，不能发起会话");
  }
  // The caller's own (isolated) or anyone's (shared) latest conversation with this person.
  std::string sql = std::string("SELECT ") + kRowColumns +
                    " FROM conversations c WHERE c.type = 'DIRECT' AND c.counterpart_type = ? "
                    "AND c.counterpart_id = ?";
  const bool shared = settings.situation.accessMode == AccessMode::SharedVisible;
  if (!shared) {
    sql +=
        " AND EXISTS (SELECT 1 FROM conversation_access x WHERE x.conversation_id = c.id AND "
        "x.user_id = ?)";
  }
  sql += " ORDER BY c.id DESC LIMIT 1";
  auto st = db.prepare(sql);
  if (shared) {
    st.bindAll(person->type, person->id);
  } else {
    st.bindAll(person->type, person->id, actor.userId);
  }
  const auto now = ctx.app.clock().nowMs();
  if (st.next()) {
    auto row = readRow(st);
    if (row.status == "OPEN") return DirectOutcome{row, false, false};
    Command command(ctx.commandScope(), kConversationTable, row.documentId);
    // Passes by construction, since the version comes from the row just read.
    command.expectVersion(row.version, row.version);
    // The subject is replaced only when a new one is given; the close fields are cleared.
    command.update(
        "status = 'OPEN', closed_at = NULL, closed_by_user_id = NULL, close_reason = NULL, "
        "assignee_user_id = ?, assignment_sequence = COALESCE(assignment_sequence, 0) + 1, "
        "subject = COALESCE(?, subject), updated_at = ?",
        actor.userId, subject, now);
    grantAccess(db, row.id, actor.userId);
    command.audit(AuditEntry{"COMMUNICATION", "DIRECT_CONVERSATION_REOPENED", "conversation",
                             row.documentId, std::nullopt, Json{{"status", row.status}},
                             Json{{"status", "OPEN"}}});
    row = reload(db, row);
    announce(ctx, row, settings, {conversationUpdated(ctx, row)});
    return DirectOutcome{row, false, true};
  }
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO conversations (document_id, type, status, subject, counterpart_type, "
      "counterpart_id, origin_user_id, assignee_user_id, assignment_sequence, latest_sequence, "
      "version, updated_at, created_at) VALUES (?, 'DIRECT', 'OPEN', ?, ?, ?, ?, ?, 1, 0, 1, ?, ?)",
      documentId, subject, person->type, person->id, actor.userId, actor.userId, now, now);
  // The new conversation starts with assignment sequence 1 and no messages.
  auto row = *findConversation(db, documentId);
  grantAccess(db, row.id, actor.userId);
  recordAudit(db, actor,
              AuditEntry{"COMMUNICATION", "DIRECT_CONVERSATION_CREATED", "conversation", documentId,
                         std::nullopt, nullptr, Json{{"targetBusinessId", targetBusinessId}}},
              ctx.requestId, now);
  announce(ctx, row, settings, {conversationUpdated(ctx, row)});
  return DirectOutcome{row, true, false};
}

// Input is trimmed; text that does not match the format gets the same USER_NOT_FOUND as an unknown
// number. blocked means the account status is anything other than ACTIVE.
Json lookupUser(Database& db, const std::string& businessNo) {
  const auto number = trim(businessNo);
  std::optional<Person> person;
  if (std::regex_match(number, kBusinessNo)) person = findPersonByNumber(db, number);
  if (!person) throw notFound("USER_NOT_FOUND", "用户不存在", Json{{"businessNo", number}});
  const bool blocked = person->accountStatus != "ACTIVE";
  return Json{
      {"businessNo", person->businessNo},
      {"accountType", person->type},
      {"documentId", person->documentId},
      {"profile",
       {{"displayName", person->nickname}, {"nickname", person->nickname}, {"blocked", blocked}}},
      {"blocked", blocked}};
}

// Creates an unassigned SUPPORT conversation in round 1 and posts the first message as the person,
// with an announcement. The returned row is the one postPartyMessage refreshed, so it already
// carries the first message's sequence.
ConversationRow openSupportConversation(Context& ctx, const std::string& businessNo,
                                        const std::string& subject, const std::string& text) {
  auto& db = ctx.db;
  const auto person = findPersonByNumber(db, trim(businessNo));
  if (!person) throw notFound("USER_NOT_FOUND", "用户不存在", Json{{"businessNo", businessNo}});
  const auto now = ctx.app.clock().nowMs();
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO conversations (document_id, type, status, subject, counterpart_type, "
      "counterpart_id, support_round, support_round_opened_at, latest_sequence, version, "
      "updated_at, created_at) VALUES (?, 'SUPPORT', 'OPEN', ?, ?, ?, 1, ?, 0, 1, ?, ?)",
      documentId, subject, person->type, person->id, now, now, now);
  auto row = *findConversation(db, documentId);
  postPartyMessage(ctx, row, person->type, text, std::nullopt, true);
  return row;
}

}  // namespace krov::devapi::communication
