/*
 * Handles chat attachment upload, access links and deletion for the communication center. upload
 * parses one multipart file, picks the rule whose MIME type and extension both match, and checks
 * its size. It then writes a business_files row holding the content and a chat_attachments row
 * under the same document id. The other two handlers go through visibleAttachment, which hides
 * unsent files from everyone but their uploader and super admins. accessUrl issues a file URL and
 * audits it, and remove deletes both rows while the attachment is unsent.
 */
#include "communication/attachments.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "app.h"
#include "core/ids.h"
#include "http/body_fields.h"
#include "http/multipart.h"
#include "http/public_origin.h"
#include "orders/file_access.h"
#include "system/audit.h"

namespace krov::devapi {
namespace {

constexpr std::int64_t kMiB = 1048576;
constexpr std::size_t kFilenameMaxCodePoints = 255;

// A filename must end with one of up to two extensions for the rule to apply; a nullptr slot is
// skipped.
struct AttachmentRule {
  const char* mime;
  std::array<const char*, 2> extensions;
  std::int64_t maxMiB;
  const char* mediaType;
  const char* kind;  // as the refusal texts name it
};

// Limits per rule in MiB: images 10, video 100, PDF 50 and text 5.
constexpr std::array kRules = {
    AttachmentRule{"image/jpeg", {".jpg", ".jpeg"}, 10, "IMAGE", "图片"},
    AttachmentRule{"image/png", {".png", nullptr}, 10, "IMAGE", "图片"},
    AttachmentRule{"image/webp", {".webp", nullptr}, 10, "IMAGE", "图片"},
    AttachmentRule{"video/mp4", {".mp4", nullptr}, 100, "VIDEO", "视频"},
    AttachmentRule{"video/quicktime", {".mov", nullptr}, 100, "VIDEO", "视频"},
    AttachmentRule{"application/pdf", {".pdf", nullptr}, 50, "DOCUMENT", "PDF"},
    AttachmentRule{"text/plain", {".txt", nullptr}, 5, "TEXT", "TXT"},
};

const Access kReader = Access::allOf({"communication-center.read"});
// Upload and delete need the reply permission on top of read; issuing an access URL needs read
// alone.
const Access kUploader = Access::allOf({"communication-center.read", "communication-center.reply"});

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Trims spaces and tabs only; all-blank text yields an empty view.
std::string_view trimView(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool endsWith(const std::string& text, const char* suffix) {
  const std::string_view s(suffix);
  return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// MIME type and extension must agree. image/png with "a.jpg" matches no rule and fails with 415,
// while "Photo.JPG" sent as image/jpeg matches because the name is lowercased first.
const AttachmentRule& ruleFor(const std::string& mime, const std::string& filename) {
  const auto name = lower(filename);
  for (const auto& rule : kRules) {
    if (mime != rule.mime) continue;
    for (const auto* ext : rule.extensions) {
      if (ext && endsWith(name, ext)) return rule;
    }
  }
  throw ApiFailure(415, "CHAT_ATTACHMENT_TYPE_UNSUPPORTED",
                   "仅支持 JPG、PNG、WebP、MP4、MOV、PDF 和 UTF-8 TXT 文件");
}

// Rejects blank names, invalid UTF-8, any control byte below 0x20 or DEL, and names over 255 code
// points.
bool validFilename(const std::string& name) {
  if (trimView(name).empty() || !validUtf8(name)) return false;
  if (std::any_of(name.begin(), name.end(),
                  [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    return false;
  }
  return codePointCount(name) <= kFilenameMaxCodePoints;
}

struct AttachmentRow {
  std::string documentId, fileNo, mediaType, mimeType, status, originalFilename, validation;
  std::int64_t sizeBytes = 0, uploadedBy = 0;
  bool sent = false;
};

std::optional<AttachmentRow> findAttachment(Database& db, const std::string& documentId) {
  // sent is true once message_document_id is set; the join on document_id means both rows must
  // exist.
  auto st = db.prepare(
      "SELECT bf.document_id, bf.file_no, bf.media_type, bf.mime_type, bf.status, "
      "ca.original_filename, ca.validation_status, bf.size_bytes, ca.uploaded_by_user_id, "
      "ca.message_document_id IS NOT NULL AS sent FROM chat_attachments ca "
      "JOIN business_files bf ON bf.document_id = ca.document_id WHERE ca.document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) return std::nullopt;
  return AttachmentRow{st.text("document_id"),
                       st.text("file_no"),
                       st.text("media_type"),
                       st.text("mime_type"),
                       st.text("status"),
                       st.text("original_filename"),
                       st.text("validation_status"),
                       st.integer("size_bytes"),
                       st.integer("uploaded_by_user_id"),
                       st.flag("sent")};
}

// sizeBytes goes out as a string and url stays null; a link comes only from the access URL
// handler.
Json attachmentJson(const AttachmentRow& row) {
  return Json{{"documentId", row.documentId},
              {"fileNo", row.fileNo},
              {"purpose", "CHAT_ATTACHMENT"},
              {"status", row.status},
              {"mediaType", row.mediaType},
              {"mimeType", row.mimeType},
              {"url", nullptr},
              {"originalFilename", row.originalFilename},
              {"sizeBytes", std::to_string(row.sizeBytes)},
              {"width", nullptr},
              {"height", nullptr},
              {"validationStatus", row.validation},
              {"expiresAt", nullptr}};
}

// Unsent attachments belong to their uploader alone; others learn nothing of them.
AttachmentRow visibleAttachment(Context& ctx, const std::string& documentId) {
  auto row = findAttachment(ctx.db, documentId);
  const auto& actor = ctx.user();
  // Super admins pass this check even for other users' unsent attachments.
  if (!row || (!row->sent && row->uploadedBy != actor.userId && !actor.superAdmin)) {
    throw notFound("CHAT_ATTACHMENT_NOT_FOUND", "聊天附件不存在或已被删除");
  }
  return *row;
}

Result upload(Context& ctx) {
  const auto contentType = ctx.request.header("content-type").value_or("");
  const auto part = parseMultipartFile(contentType, ctx.request.body);
  if (!part) {
    throw badRequest("CHAT_ATTACHMENT_FORM_INVALID",
                     "附件上传须为 multipart/form-data，且只含一个名为 file 的文件");
  }
  if (!validFilename(part->filename)) {
    throw badRequest("CHAT_ATTACHMENT_FILENAME_INVALID", "附件文件名无效");
  }
  // Parameters after ';' are dropped, then the type is trimmed and lowercased, so "Image/PNG; x=1"
  // becomes "image/png".
  auto mime = lower(trimView(part->contentType.substr(0, part->contentType.find(';'))));
  const auto& rule = ruleFor(mime, part->filename);
  const auto size = static_cast<std::int64_t>(part->content.size());
  if (size == 0) throw badRequest("CHAT_ATTACHMENT_EMPTY", "附件不能为空");
  // The limit in bytes is maxMiB times 1048576. For an image, 10485760 bytes pass and 10485761 get
  // a 413 carrying maxBytes.
  if (size > rule.maxMiB * kMiB) {
    throw ApiFailure(413, "CHAT_ATTACHMENT_TOO_LARGE",
                     std::string(rule.kind) + "附件不能超过 " + std::to_string(rule.maxMiB) + " MB",
                     Json{{"maxBytes", rule.maxMiB * kMiB}});
  }

  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  const auto documentId = newDocumentId();
  // The file number is CHAT- plus the first eight characters of two fresh UUIDs, all uppercased.
  auto fileNo = "CHAT-" + newUuid().substr(0, 8) + newUuid().substr(0, 8);
  std::transform(fileNo.begin(), fileNo.end(), fileNo.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Content that doesn't match the declared type is still stored, marked REJECTED rather than
  // refused.
  const auto validation = uploadContentMatches(rule.mime, part->content) ? "PASSED" : "REJECTED";
  db.run(
      "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
      "size_bytes, status, purpose, content, created_at) "
      "VALUES (?, ?, NULL, ?, ?, ?, 'UPLOADED', 'CHAT_ATTACHMENT', ?, ?)",
      documentId, fileNo, rule.mediaType, rule.mime, size, part->content, now);
  db.run(
      "INSERT INTO chat_attachments (document_id, uploaded_by_user_id, original_filename, "
      "validation_status, created_at) VALUES (?, ?, ?, ?, ?)",
      documentId, ctx.user().userId, part->filename, validation, now);
  // Reloads the joined row so the response has the same shape as other reads.
  return Result::of(attachmentJson(*findAttachment(db, documentId)));
}

Result accessUrl(Context& ctx) {
  const auto row = visibleAttachment(ctx, ctx.onlyParam());
  auto& db = ctx.db;
  const auto now = ctx.app.clock().nowMs();
  // The URL is built on the request's public origin and issued for the attachment's document id at
  // the current time.
  const auto grant = orders::issueFileUrl(db, publicOrigin(ctx), row.documentId, now);
  recordAudit(db, ctx.user(),
              AuditEntry{"COMMUNICATION", "CHAT_ATTACHMENT_ACCESS_ISSUED", "chat-attachment",
                         row.documentId, std::nullopt, nullptr, nullptr},
              ctx.requestId, now);
  return Result::of(Json{{"url", grant.url}, {"expiresInSeconds", grant.expiresInSeconds}});
}

Result remove(Context& ctx) {
  const auto row = visibleAttachment(ctx, ctx.onlyParam());
  // Once sent with a message, the attachment can't be removed, even by its uploader.
  if (row.sent) {
    throw ApiFailure(409, "CHAT_ATTACHMENT_ALREADY_SENT", "附件已随消息发送，不能删除");
  }
  auto& db = ctx.db;
  // Both rows share the document id; no audit entry is written for the delete.
  db.run("DELETE FROM chat_attachments WHERE document_id = ?", row.documentId);
  db.run("DELETE FROM business_files WHERE document_id = ?", row.documentId);
  return Result::of(Json{{"documentId", row.documentId}, {"deleted", true}});
}

}  // namespace

void registerAttachmentHandlers(App& app) {
  auto& d = app.dispatcher();
  Handler uploadHandler{kUploader, upload};
  // Only upload is marked rawBody, since it parses the multipart body itself.
  uploadHandler.rawBody = true;
  d.add("communicationAttachmentUpload", uploadHandler);
  // Writes its audit record.
  d.add("communicationAttachmentAccessUrl", Handler::writingRead(kReader, accessUrl));
  d.add("communicationAttachmentDelete", {kUploader, remove});
}

}  // namespace krov::devapi
