// Demo conversations: what a customer-service desk of the marketplace looks like on a busy
// afternoon, and a long order conversation for the benchmarks.
#include <array>
#include <cstdlib>
#include <string>

#include "communication/conversation_store.h"
#include "core/ids.h"
#include "orders/seed_media.h"

namespace krov::devapi::communication {
namespace {

// Milliseconds; every timestamp written by the seeders is in epoch milliseconds.
constexpr std::int64_t kMinute = 60'000;

// The stored content of demo attachments whose kind is neither IMAGE nor VIDEO.
const std::string kDemoPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 144]/Contents 4 0 R"
    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 44>>stream\nBT /F1 18 Tf 40 70 Td (Refund receipt) Tj ET\nendstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

// No e-mail: no admin.
std::optional<std::int64_t> adminByEmail(Database& db, const char* email) {
  // A null e-mail means the seed names no admin; a known e-mail with no matching row also yields
  // an empty result.
  if (!email) return std::nullopt;
  return db.scalar("SELECT id FROM admin_users WHERE email = ?", email);
}

// Empty when the id is absent or has no row; the caller then falls back to "system" as the sender
// id.
std::optional<std::string> adminDocument(Database& db, std::optional<std::int64_t> id) {
  if (!id) return std::nullopt;
  auto st = db.prepare("SELECT document_id FROM admin_users WHERE id = ?");
  st.bindAll(*id);
  if (!st.next()) return std::nullopt;
  return st.text("document_id");
}

struct PersonRef {
  std::int64_t id = 0;
  std::string documentId, businessNo, nickname;
};

// Returns the n-th ACTIVE row in id order, counting from zero through OFFSET, or nothing when
// there are too few rows. The table name is concatenated into the SQL, so callers only pass fixed
// table names.
std::optional<PersonRef> nthPerson(Database& db, const char* table, int n) {
  auto st = db.prepare(std::string("SELECT id, document_id, business_no, nickname FROM ") + table +
                       " WHERE account_status = 'ACTIVE' ORDER BY id LIMIT 1 OFFSET ?");
  st.bindAll(n);
  if (!st.next()) return std::nullopt;
  return PersonRef{st.integer("id"), st.text("document_id"), st.text("business_no"),
                   st.text("nickname")};
}

// One scripted message; who selects the sender, and file, when set, attaches a freshly generated
// demo file of that kind.
struct Line {
  char who;  // 'O' owner, 'P' provider, 'A' the assignee (else the support desk)
  const char* text;
  const char* file = nullptr;  // "IMAGE", "VIDEO", "PDF"
};

// One scripted conversation. readByAssignee is the sequence the assignee has read. minutesAgo
// places the last message: lines sit three minutes apart and end exactly minutesAgo before now.
struct ConversationSeed {
  const char* type;
  const char* status;
  const char* orderStatus;  // ORDER: the first order in this status; also links SUPPORT ones
  const char* counterpart;  // "OWNER" or "SERVICE_PROVIDER" (SUPPORT, DIRECT)
  int personIndex;
  const char* subject;
  const char* assignee;  // admin e-mail or nullptr
  const char* origin;    // DIRECT: who started it
  int readByAssignee;    // -1: everything
  int minutesAgo;
  std::vector<Line> lines;
};

// Writes one message row directly, without touching the conversation's latest sequence; the caller
// updates that once at the end. The client message id is a sender-kind prefix plus a new UUID,
// with every non-ADMIN, non-OWNER sender getting "provider:".
void insertMessage(Database& db, std::int64_t conversationId, std::int64_t sequence,
                   const std::string& senderType, const std::string& senderId,
                   const std::string& senderName, const std::optional<std::string>& text,
                   const std::optional<std::string>& fileId, std::int64_t at) {
  const auto documentId = newDocumentId();
  const std::string prefix = senderType == "ADMIN"   ? "admin:"
                             : senderType == "OWNER" ? "owner:"
                                                     : "provider:";
  db.run(
      "INSERT INTO conversation_messages (document_id, conversation_id, sequence, "
      "client_message_id, sender_type, sender_id, sender_name, text, created_at) "
      "VALUES (?,?,?,?,?,?,?,?,?)",
      documentId, conversationId, sequence, prefix + newUuid(), senderType, senderId, senderName,
      text, at);
  // Binds the attachment to this message and marks its file SENT, which is also what sending does
  // for uploaded attachments.
  if (fileId) {
    db.run("UPDATE chat_attachments SET message_document_id = ? WHERE document_id = ?", documentId,
           *fileId);
    db.run("UPDATE business_files SET status = 'SENT' WHERE document_id = ?", *fileId);
  }
}

// Builds "first last", either name alone, or the e-mail when both are blank; a missing admin row
// yields the generic desk name.
std::string adminDisplayName(Database& db, std::int64_t id) {
  auto st = db.prepare(
      "SELECT COALESCE(firstname, '') AS firstname, COALESCE(lastname, '') AS lastname, email "
      "FROM admin_users WHERE id = ?");
  st.bindAll(id);
  if (!st.next()) return "客服";
  const auto first = st.text("firstname");
  const auto last = st.text("lastname");
  if (first.empty() && last.empty()) return st.text("email");
  return first.empty() ? last : (last.empty() ? first : first + " " + last);
}

}  // namespace

// Stores a generated file as an uploaded chat attachment that already passed validation and is not
// yet bound to a message, then returns its document id so a message can claim it. IMAGE and VIDEO
// get their own content and dimensions; every other kind, including "PDF", becomes the demo PDF
// without width or height.
std::string storeDemoChatFile(Database& db, const std::string& kind, std::int64_t uploader,
                              std::int64_t nowMs, int variant) {
  const auto documentId = newDocumentId();
  // "CHAT-" followed by sixteen characters: the first eight of each of two fresh UUIDs.
  auto fileNo = "CHAT-" + newUuid().substr(0, 8) + newUuid().substr(0, 8);
  for (auto& c : fileNo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string content, mime, media, name;
  std::optional<std::int64_t> width, height;
  if (kind == "IMAGE") {
    content = orders::makePng(640, 360, variant);
    mime = "image/png";
    media = "IMAGE";
    // The variant's parity picks the file name, so neighbouring variants get different names as
    // well as different images.
    name = variant % 2 ? "战绩截图.png" : "账号段位截图.png";
    width = 640;
    height = 360;
  } else if (kind == "VIDEO") {
    content = std::string(orders::progressClipWebm());
    mime = "video/webm";
    media = "VIDEO";
    name = "上分过程录屏.webm";
    width = orders::kProgressClipWidth;
    height = orders::kProgressClipHeight;
  } else {
    content = kDemoPdf;
    mime = "application/pdf";
    media = "DOCUMENT";
    name = "退款凭证.pdf";
  }
  db.run(
      "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
      "size_bytes, width, height, status, purpose, content, created_at) "
      "VALUES (?, ?, NULL, ?, ?, ?, ?, ?, 'UPLOADED', 'CHAT_ATTACHMENT', ?, ?)",
      documentId, fileNo, media, mime, static_cast<std::int64_t>(content.size()), width, height,
      content, nowMs);
  db.run(
      "INSERT INTO chat_attachments (document_id, uploaded_by_user_id, original_filename, "
      "validation_status, created_at) VALUES (?, ?, ?, 'PASSED', ?)",
      documentId, uploader, name, nowMs);
  return documentId;
}

// For each seed: find its order or person, insert the conversation, grant access, write the
// scripted messages with attachments and participant reads, then set the latest sequence, preview
// and the assignee's read position. A seed whose order or person cannot be found is skipped whole.
void seedDemoConversations(Database& db, std::int64_t now) {
  const std::vector<ConversationSeed> seeds = {
      {"SUPPORT",
       "OPEN",
       nullptr,
       "OWNER",
       0,
       "代练进度咨询",
       nullptr,
       nullptr,
       0,
       4,
       {{'O', "你好，我昨天下的王者荣耀星耀上王者的单子，到现在还没看到打手上号，能帮忙看一下吗？"},
        {'O', "这是我现在的段位截图", "IMAGE"},
        {'O', "今晚能开始吗？周末我要自己打比赛。"}}},
      {"SUPPORT",
       "OPEN",
       nullptr,
       "SERVICE_PROVIDER",
       1,
       "结算到账时间",
       nullptr,
       nullptr,
       0,
       21,
       {{'P', "客服你好，上周完成的三单结算显示已审核，但余额一直没变，请问一般多久到账？"}}},
      {"SUPPORT",
       "OPEN",
       nullptr,
       "OWNER",
       2,
       "退款申请进度",
       "support@krov.local",
       nullptr,
       4,
       38,
       {{'O', "我申请了售后退款，订单一直显示处理中。"},
        {'A', "您好，已收到您的售后申请，正在核对打手提交的进度记录。"},
        {'O', "好的，麻烦快一点，这是支付凭证", "PDF"},
        {'A', "凭证已收到，预计今天下班前给您答复。"},
        {'O', "请问现在有结果了吗？"},
        {'O', "如果今天处理不了，我想先申请部分退款。"}}},
      {"SUPPORT",
       "OPEN",
       nullptr,
       "OWNER",
       3,
       "修改游戏区服",
       "support@krov.local",
       nullptr,
       -1,
       55,
       {{'O', "下单时区服选错了，应该是微信区不是QQ区，可以改吗？"},
        {'A', "可以的，已为您备注，打手上号前会再次确认区服。"}}},
      {"ORDER",
       "OPEN",
       "IN_PROGRESS",
       nullptr,
       0,
       nullptr,
       nullptr,
       nullptr,
       0,
       72,
       {{'O', "打手你好，今晚几点开始？"},
        {'P', "老板好，八点准时上号，先打排位定级。"},
        {'O', "好的，记得别用我常用的英雄池以外的英雄。"},
        {'P', "收到。今天已经连胜五把，附上录屏。", "VIDEO"},
        {'A', "平台已记录本单进度，如有问题可随时在此联系客服。"},
        {'O', "辛苦了，进度不错！"},
        {'P', "目前钻石一，明天继续。", "IMAGE"},
        {'O', "明天中午我要上号做日常任务，下午两点以后再打可以吗？"}}},
      {"DIRECT",
       "OPEN",
       nullptr,
       "SERVICE_PROVIDER",
       2,
       "接单规范提醒",
       "support@krov.local",
       "support@krov.local",
       3,
       96,
       {{'A', "您好，近期有老板反馈您接单后长时间未上号，请注意平台接单规范。"},
        {'P', "抱歉，前两天家里断网了，已经恢复。"},
        {'A', "理解，下次遇到情况请提前在订单里报备。"},
        {'P', "好的，明白。"},
        {'P', "另外想问一下，夜间单的加价规则是什么？"}}},
      {"DIRECT",
       "CLOSED",
       nullptr,
       "OWNER",
       4,
       "订单回访",
       "dispatcher@krov.local",
       "dispatcher@krov.local",
       -1,
       180,
       {{'A', "您好，您上周的订单已完成，请问对打手的服务是否满意？"},
        {'O', "很满意，下次还找他。"}}},
      {"DIRECT",
       "OPEN",
       nullptr,
       "OWNER",
       5,
       "账号安全提醒",
       "admin@krov.local",
       "admin@krov.local",
       -1,
       240,
       {{'A', "检测到您的账号近期在异地登录，请确认是否为本人操作。"},
        {'O', "是我本人，出差中。谢谢提醒！"}}},
      {"SUPPORT",
       "CLOSED",
       nullptr,
       "SERVICE_PROVIDER",
       3,
       "账号实名认证",
       "support@krov.local",
       nullptr,
       -1,
       300,
       {{'P', "实名认证一直提示身份证照片不清晰。"},
        {'A', "请在光线充足处重新拍摄，四角完整入镜即可。"},
        {'P', "已经通过了，谢谢！"}}},
      {"ORDER",
       "READ_ONLY",
       "COMPLETED",
       nullptr,
       0,
       nullptr,
       nullptr,
       nullptr,
       0,
       420,
       {{'O', "验收通过了，感谢！"}, {'P', "合作愉快，老板下次见。"}}},
  };

  // Fallback speaker for 'A' lines when a seed names no assignee.
  const auto deskId = adminByEmail(db, "support@krov.local");
  int n = 0;
  for (const auto& seed : seeds) {
    // Counted before any skip, so each seed's document id follows its position in the list even
    // when earlier seeds were skipped.
    ++n;
    std::optional<std::int64_t> orderId, ownerId, providerId;
    std::optional<std::string> orderNo;
    // Order seeds use the lowest-id order in the given status that already has a provider.
    if (seed.orderStatus) {
      auto st = db.prepare(
          "SELECT id, order_no, owner_id, service_provider_id FROM orders WHERE status = ? "
          "AND service_provider_id IS NOT NULL ORDER BY id LIMIT 1");
      st.bindAll(seed.orderStatus);
      if (!st.next()) continue;
      orderId = st.integer("id");
      orderNo = st.text("order_no");
      ownerId = st.integer("owner_id");
      providerId = st.optInteger("service_provider_id");
    }
    std::optional<PersonRef> owner, provider;
    auto person = [&](const char* table,
                      std::optional<std::int64_t> id) -> std::optional<PersonRef> {
      if (!id) return std::nullopt;
      auto st = db.prepare(std::string("SELECT id, document_id, business_no, nickname FROM ") +
                           table + " WHERE id = ?");
      st.bindAll(*id);
      if (!st.next()) return std::nullopt;
      return PersonRef{st.integer("id"), st.text("document_id"), st.text("business_no"),
                       st.text("nickname")};
    };
    // Counterpart seeds fill only one side, so lines from the other side are dropped in the
    // message loop.
    if (seed.counterpart) {
      const bool isOwner = std::string(seed.counterpart) == "OWNER";
      auto p = nthPerson(db, isOwner ? "owners" : "service_providers", seed.personIndex);
      if (!p) continue;
      (isOwner ? owner : provider) = p;
    } else {
      // Order seeds take both parties from the order; either may be missing if its row is gone.
      owner = person("owners", ownerId);
      provider = person("service_providers", providerId);
    }
    const auto assignee = adminByEmail(db, seed.assignee);
    const auto origin = adminByEmail(db, seed.origin);
    // Example: three lines with minutesAgo 4 start 4 + 9 = 13 minutes ago, and the messages land
    // 10, 7 and 4 minutes ago.
    const auto startedAt = now - seed.minutesAgo * kMinute -
                           static_cast<std::int64_t>(seed.lines.size()) * 3 * kMinute;
    // Deterministic: the first seed becomes "cv100001seededconvers".
    const auto documentId = "cv" + std::to_string(100000 + n) + "seededconvers";
    const bool closed = std::string(seed.status) == "CLOSED";
    // Starts at latest sequence 0 and version 1. The assignment sequence is set only when
    // assigned, the support round only for SUPPORT, and the close fields only for CLOSED seeds,
    // with the assignee recorded as closer. The counterpart id takes whichever of owner or
    // provider was filled.
    db.run(
        "INSERT INTO conversations (document_id, type, status, order_no, order_id, subject, "
        "counterpart_type, counterpart_id, origin_user_id, assignee_user_id, "
        "assignment_sequence, support_round, support_round_opened_at, closed_at, "
        "closed_by_user_id, close_reason, latest_sequence, version, updated_at, created_at) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,1,?,?)",
        documentId, seed.type, seed.status, orderNo, orderId,
        seed.subject ? std::optional<std::string>(seed.subject) : std::nullopt,
        seed.counterpart ? std::optional<std::string>(seed.counterpart) : std::nullopt,
        seed.counterpart ? std::optional((owner ? owner : provider)->id) : std::nullopt, origin,
        assignee, assignee ? std::optional<std::int64_t>(1) : std::nullopt,
        std::string(seed.type) == "SUPPORT" ? std::optional<std::int64_t>(1) : std::nullopt,
        std::string(seed.type) == "SUPPORT" ? std::optional(startedAt) : std::nullopt,
        closed ? std::optional(now - seed.minutesAgo * kMinute) : std::nullopt,
        closed ? assignee : std::nullopt,
        closed ? std::optional<std::string>("用户诉求已处理完毕") : std::nullopt, startedAt,
        startedAt);
    const auto conversationId = db.lastInsertId();
    // The origin and, for DIRECT, the assignee get access rows so isolated mode shows them the
    // conversation. OR IGNORE absorbs the second insert when both are the same admin.
    if (origin) {
      db.run("INSERT OR IGNORE INTO conversation_access VALUES (?, ?)", conversationId,
             origin.value());
    }
    if (assignee && std::string(seed.type) == "DIRECT") {
      db.run("INSERT OR IGNORE INTO conversation_access VALUES (?, ?)", conversationId, *assignee);
    }
    const auto speaker = assignee ? assignee : deskId;
    // The speaker gives 'A' lines their sender id and name.
    const auto speakerDoc = adminDocument(db, speaker).value_or("system");
    const auto speakerName = speaker ? adminDisplayName(db, *speaker) : "客服";
    std::int64_t sequence = 0;
    std::string preview, lastName;
    std::int64_t at = startedAt;
    for (const auto& line : seed.lines) {
      // Incremented before the missing-party skip, so a dropped line leaves a gap in the sequence
      // numbers.
      ++sequence;
      at += 3 * kMinute;
      std::string senderType, senderId, senderName;
      if (line.who == 'A') {
        senderType = "ADMIN";
        senderId = speakerDoc;
        senderName = speakerName;
      } else {
        const auto& p = line.who == 'O' ? owner : provider;
        if (!p) continue;
        senderType = line.who == 'O' ? "OWNER" : "SERVICE_PROVIDER";
        senderId = p->documentId;
        senderName = p->nickname;
      }
      std::optional<std::string> fileId;
      // The uploader is the speaker, or id 1 when no admin was found; n + sequence varies the
      // generated image between messages.
      if (line.file)
        fileId = storeDemoChatFile(db, line.file, speaker.value_or(1), at, n + sequence);
      insertMessage(db, conversationId, sequence, senderType, senderId, senderName,
                    std::string(line.text), fileId, at);
      preview = line.text;
      lastName = senderName;
      // A customer sender is marked as having read up to their own message; the upsert keeps only
      // the latest value.
      if (senderType != "ADMIN") {
        db.run(
            "INSERT INTO conversation_participant_reads VALUES (?,?,?,?) ON CONFLICT DO UPDATE "
            "SET read_sequence = excluded.read_sequence",
            conversationId, senderType, senderId, sequence);
      }
    }
    // The preview is cut to its first 300 bytes. A closed conversation's updated time is its close
    // time; an open one's is the time of its last message.
    db.run(
        "UPDATE conversations SET latest_sequence = ?, last_message_preview = ?, "
        "last_message_sender_name = ?, updated_at = ? WHERE id = ?",
        sequence, preview.substr(0, preview.size() > 300 ? 300 : preview.size()), lastName,
        closed ? now - seed.minutesAgo * kMinute : at, conversationId);
    if (assignee) {
      // Example: the refund seed has six lines and reads 4, leaving two unread for the assignee.
      const auto read = seed.readByAssignee < 0 ? sequence : seed.readByAssignee;
      db.run(
          "INSERT INTO conversation_reads (conversation_id, user_id, read_sequence) VALUES (?,?,?)",
          conversationId, *assignee, read);
    }
  }
}

// Adds one long SUPPORT conversation for load tests when the environment variable holds a positive
// count. A non-numeric value parses as 0 and seeds nothing.
void seedBenchConversationFromEnvironment(Database& db, std::int64_t now) {
  const char* text = std::getenv("KROV_DEVAPI_BENCH_CONVERSATION_MESSAGES");
  if (!text) return;
  const std::int64_t count = std::strtoll(text, nullptr, 10);
  if (count <= 0) return;
  // Skips the seed when a conversation with this subject already exists, so repeated runs add only
  // one.
  if (db.scalar("SELECT 1 FROM conversations WHERE subject = '压测长会话'")) return;
  // Uses the seventh active owner; with fewer owners nothing is seeded.
  const auto owner = nthPerson(db, "owners", 6);
  if (!owner) return;
  const auto documentId = "cvbench" + newDocumentId().substr(0, 17);
  db.run(
      "INSERT INTO conversations (document_id, type, status, subject, counterpart_type, "
      "counterpart_id, support_round, support_round_opened_at, latest_sequence, version, "
      "updated_at, created_at) VALUES (?, 'SUPPORT', 'OPEN', '压测长会话', 'OWNER', ?, 1, ?, ?, "
      "1, ?, ?)",
      documentId, owner->id, now - count * 1000, count, now, now - count * 1000);
  const auto conversationId = db.lastInsertId();
  // Messages sit one second apart and the last lands at now; with count 3 they are at now-2000,
  // now-1000 and now, and the conversation is created one second before the first.
  for (std::int64_t i = 1; i <= count; ++i) {
    insertMessage(db, conversationId, i, "OWNER", owner->documentId, owner->nickname,
                  "第 " + std::to_string(i) + " 条压测消息：请问打手今天的进度如何？", std::nullopt,
                  now - (count - i) * 1000);
  }
  db.run(
      "UPDATE conversations SET last_message_preview = '压测消息', last_message_sender_name = ? "
      "WHERE id = ?",
      owner->nickname, conversationId);
}

}  // namespace krov::devapi::communication
