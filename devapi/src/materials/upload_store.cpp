/*
 * Runs material upload sessions through four steps. startUpload checks the type and size, writes a
 * PENDING row and returns HMAC-signed form fields. receiveUploadedFile checks the signature,
 * expiry, status and exact size of the storage POST, stores the bytes as a QUARANTINED file and
 * moves the session to RECEIVED. completeUpload moves RECEIVED to VALIDATING, and validateUpload
 * then either creates the ACTIVE asset, confirms the file and marks the session COMPLETED, or
 * marks it FAILED and deletes the bytes. The signing secret and the validation hold flag both live
 * in the settings table.
 */
#include "materials/upload_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>

#include "core/ids.h"
#include "core/iso_time.h"
#include "http/api_failure.h"
#include "http/envelope.h"
#include "http/multipart.h"
#include "materials/material_rules.h"
#include "materials/media_probe.h"
#include "system/audit.h"

namespace krov::devapi::materials {
namespace {

// Settings keys. The secret row holds the HMAC key. For the hold key, only the presence of the row
// matters; its value is never read.
constexpr const char* kSecretKey = "materials.upload-secret";
constexpr const char* kHeldKey = "materials.validation-held";

// Reads the stored secret, or creates one on first use and stores it, so that signing in
// startUpload and checking in receiveUploadedFile use the same key.
std::string signingSecret(Database& db) {
  auto st = db.prepare("SELECT value FROM settings WHERE key = ?");
  st.bindAll(kSecretKey);
  if (st.next()) return st.text("value");
  const auto secret = newSecret(32);
  db.run("INSERT INTO settings (key, value) VALUES (?, ?)", kSecretKey, secret);
  return secret;
}

// Lower-case hex, high nibble first, two characters per byte: byte 0x3A becomes "3a".
std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xf]);
  }
  return out;
}

// The hex digest is stored on the asset. A digest failure throws rather than storing an empty
// hash.
std::string sha256Of(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) {
    throw std::runtime_error("sha256 failed");
  }
  return hex(digest, length);
}

// Accepts only a whole decimal integer: "12x", an empty string, leading spaces, a leading '+' and
// out-of-range values all give nullopt.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Replies from the storage address use the API error envelope with a fresh UUID. A 204 carries no
// body and no content type.
Reply storageReply(int status, const std::string& code, const std::string& message) {
  Reply reply;
  reply.status = status;
  if (status != 204) reply.body = errorBody(ApiFailure(status, code, message), newUuid()).dump();
  if (status == 204) reply.contentType.clear();
  return reply;
}

// In-memory copy of one material_uploads row. tags holds the JSON array that startUpload stored as
// text.
struct Session {
  std::int64_t id = 0;
  std::string uploadId, status, mimeType, kind, originalFilename, title, userName;
  std::optional<std::string> description, failureCode, failureMessage;
  std::int64_t userId = 0, sizeBytes = 0, expiresAt = 0;
  std::optional<std::int64_t> folderId, fileId, assetId;
  Json tags;
};

std::optional<Session> findSession(Database& db, const std::string& uploadId) {
  auto st = db.prepare(
      "SELECT id, upload_id, status, mime_type, kind, original_filename, title, user_name, "
      "description, failure_code, failure_message, user_id, size_bytes, expires_at, folder_id, "
      "file_id, asset_id, tags FROM material_uploads WHERE upload_id = ?");
  st.bindAll(uploadId);
  if (!st.next()) return std::nullopt;
  return Session{st.integer("id"),
                 st.text("upload_id"),
                 st.text("status"),
                 st.text("mime_type"),
                 st.text("kind"),
                 st.text("original_filename"),
                 st.text("title"),
                 st.text("user_name"),
                 st.optText("description"),
                 st.optText("failure_code"),
                 st.optText("failure_message"),
                 st.integer("user_id"),
                 st.integer("size_bytes"),
                 st.integer("expires_at"),
                 st.optInteger("folder_id"),
                 st.optInteger("file_id"),
                 st.optInteger("asset_id"),
                 Json::parse(st.text("tags"))};
}

// A session is the business of the admin who started it; others see it as unknown.
Session ownSession(Database& db, const std::string& uploadId, std::int64_t userId) {
  auto session = findSession(db, uploadId);
  if (!session || session->userId != userId) {
    throw notFound("MATERIAL_UPLOAD_NOT_FOUND", "上传会话不存在");
  }
  return *session;
}

// The DELETE uses fileId from the snapshot read before this UPDATE, so it still has the id even
// though the column has just been set to NULL.
void fail(Database& db, const Session& session, const char* code, const char* message,
          std::int64_t nowMs) {
  db.run(
      "UPDATE material_uploads SET status = 'FAILED', failure_code = ?, failure_message = ?, "
      "completed_at = ?, file_id = NULL WHERE id = ?",
      code, message, nowMs, session.id);
  // Refused bytes are not kept.
  if (session.fileId) db.run("DELETE FROM business_files WHERE id = ?", *session.fileId);
}

}  // namespace

// Signs the four values joined by newlines, for example "id\n5000\n2048\nimage/png". The receiver
// recomputes this from the stored size and type, so a client changing any of them breaks the
// match.
std::string uploadSignature(const std::string& secret, const std::string& uploadId,
                            std::int64_t expiresAtSeconds, std::int64_t sizeBytes,
                            const std::string& mimeType) {
  const auto message = uploadId + "\n" + std::to_string(expiresAtSeconds) + "\n" +
                       std::to_string(sizeBytes) + "\n" + mimeType;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length)) {
    throw std::runtime_error("upload signature failed");
  }
  return hex(mac, length);
}

// Every refusal below throws before any row is written.
Json startUpload(const CommandScope& scope, const std::string& origin, const UploadStart& start) {
  auto& db = scope.db;
  const auto kind = kindOfMime(start.mimeType);
  if (!kind) {
    throw unprocessable("MATERIAL_MIME_NOT_ALLOWED", "该文件格式不在素材中心允许范围内",
                        Json{{"mimeType", start.mimeType}});
  }
  // Zero and negative sizes are both reported as an empty file.
  if (start.sizeBytes <= 0) {
    throw badRequest("MATERIAL_FILE_EMPTY", "素材文件不能为空", Json{{"field", "sizeBytes"}});
  }
  const auto limit = sizeLimitOf(*kind);
  // The limit shown in the message uses integer division: 104,857,600 bytes shows as "100 MB".
  if (start.sizeBytes > limit) {
    throw unprocessable(
        "MATERIAL_FILE_TOO_LARGE",
        "素材文件超过该类型的大小上限（" + std::to_string(limit / 1048576) + " MB）",
        Json{{"maxBytes", limit}, {"kind", *kind}});
  }
  const auto uploadId = newUuid();
  const auto expiresAt = scope.nowMs + kUploadSessionMs;
  Json tags = Json::array();
  for (const auto& t : start.tags) tags.push_back(t);
  db.run(
      "INSERT INTO material_uploads (upload_id, user_id, user_name, original_filename, mime_type, "
      "kind, size_bytes, title, description, folder_id, tags, status, expires_at, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'PENDING', ?, ?)",
      uploadId, scope.actorId, scope.actorName, start.originalFilename, start.mimeType, *kind,
      start.sizeBytes, start.title, start.description, start.folderId, tags.dump(), expiresAt,
      scope.nowMs);
  // The expiry is sent and signed in whole seconds, truncated. An expiresAt of 12,345,678 ms
  // becomes 12345, so the address stops working at 12,345,000 ms, slightly before the row's own
  // expiry.
  const auto expiresSeconds = expiresAt / 1000;
  return Json{{"uploadId", uploadId},
              {"url", origin + kStoragePathPrefix + uploadId},
              {"fields",
               {{"uploadId", uploadId},
                {"expires", std::to_string(expiresSeconds)},
                {"signature", uploadSignature(signingSecret(db), uploadId, expiresSeconds,
                                              start.sizeBytes, start.mimeType)}}},
              {"expiresAt", isoFromMs(expiresAt)}};
}

Reply receiveUploadedFile(Database& db, const Request& request, std::int64_t nowMs) {
  const std::string prefix = kStoragePathPrefix;
  // Only paths under the prefix are served. The remainder is taken as the upload id, and an empty
  // or unknown id ends at the 403 below.
  if (request.path.rfind(prefix, 0) != 0) return storageReply(404, "NOT_FOUND", "请求的资源不存在");
  const auto uploadId = request.path.substr(prefix.size());
  // A missing Content-Type is parsed as an empty one and fails as an invalid form.
  const auto form = parseMultipartForm(request.header("content-type").value_or(""), request.body);
  if (!form) {
    return storageReply(400, "MATERIAL_UPLOAD_FORM_INVALID",
                        "上传内容须为 multipart/form-data，含签名字段和一个名为 file 的文件");
  }
  // An absent field reads as an empty string, so it fails the checks that follow instead of
  // throwing.
  auto field = [&](const char* name) {
    auto it = form->fields.find(name);
    return it == form->fields.end() ? std::string() : it->second;
  };
  const auto session = findSession(db, uploadId);
  const auto expires = parseInteger(field("expires"));
  // An unknown session, an uploadId field that differs from the path, and an unparsable expires
  // all give the same 403.
  if (!session || field("uploadId") != uploadId || !expires) {
    return storageReply(403, "MATERIAL_UPLOAD_SIGNATURE_INVALID", "素材上传签名无效");
  }
  const auto expected =
      uploadSignature(signingSecret(db), uploadId, *expires, session->sizeBytes, session->mimeType);
  const auto signature = field("signature");
  // The length check comes first because CRYPTO_memcmp compares a fixed length. Its running time
  // does not depend on where the bytes differ.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return storageReply(403, "MATERIAL_UPLOAD_SIGNATURE_INVALID", "素材上传签名无效");
  }
  // Expiry is checked only after the signature, so the expires value has already been
  // authenticated. A value equal to now counts as expired.
  if (*expires * 1000 <= nowMs) {
    return storageReply(403, "MATERIAL_UPLOAD_EXPIRED", "素材上传地址已过期，请重新上传");
  }
  // Only a PENDING session takes a file, so a second POST to the same address gets 409.
  if (session->status != "PENDING") {
    return storageReply(409, "MATERIAL_UPLOAD_ALREADY_RECEIVED", "该上传地址已使用，请重新上传");
  }
  const auto size = static_cast<std::int64_t>(form->file.content.size());
  if (size != session->sizeBytes) {
    return storageReply(422, "MATERIAL_UPLOAD_SIZE_MISMATCH", "上传文件大小与登记的大小不一致");
  }
  // Held apart (QUARANTINED) until validation accepts it.
  const auto fileDocumentId = newDocumentId();
  // The file number takes the first 8 characters of the id and the 4 after index 8. For an id
  // "1234abcd-5678-…" that gives "MAT-1234abcd5678".
  db.run(
      "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
      "size_bytes, status, purpose, content, created_at) "
      "VALUES (?, ?, NULL, ?, ?, ?, 'QUARANTINED', 'MATERIAL', ?, ?)",
      fileDocumentId, "MAT-" + uploadId.substr(0, 8) + uploadId.substr(9, 4), session->kind,
      session->mimeType, size, form->file.content, nowMs);
  // lastInsertId must be read straight after the business_files insert, before any other insert
  // runs.
  db.run("UPDATE material_uploads SET status = 'RECEIVED', file_id = ? WHERE id = ?",
         db.lastInsertId(), session->id);
  return storageReply(204, "", "");
}

Json uploadStatus(const AssetReader& reader, const std::string& uploadId, std::int64_t userId,
                  std::int64_t nowMs) {
  const auto session = ownSession(reader.db, uploadId, userId);
  // The status is derived at read time, so an expired session reads EXPIRED without any write.
  const auto status = uploadStatusAt(session.status, session.expiresAt, nowMs);
  Json asset = nullptr;
  if (status == "COMPLETED" && session.assetId) {
    auto st = reader.db.prepare("SELECT document_id FROM material_assets WHERE id = ?");
    st.bindAll(*session.assetId);
    // If the asset row or its document is gone, materialAsset stays null.
    if (st.next()) asset = findAsset(reader, st.text("document_id")).value_or(Json());
  }
  Json failure = nullptr;
  if (status == "FAILED") {
    // Fallback code and message are used when the failure columns are NULL.
    failure = Json{{"code", session.failureCode.value_or("MATERIAL_UPLOAD_FAILED")},
                   {"message", session.failureMessage.value_or("素材校验失败")}};
  } else if (status == "EXPIRED") {
    failure = Json{{"code", "MATERIAL_UPLOAD_EXPIRED"}, {"message", "上传会话已过期，请重新上传"}};
  }
  return Json{{"uploadId", session.uploadId},
              {"status", status},
              {"materialAsset", asset},
              {"failure", failure}};
}

bool completeUpload(Database& db, const std::string& uploadId, std::int64_t userId,
                    std::int64_t nowMs) {
  const auto session = ownSession(db, uploadId, userId);
  const auto status = uploadStatusAt(session.status, session.expiresAt, nowMs);
  if (status == "EXPIRED") {
    throw conflict("MATERIAL_UPLOAD_EXPIRED", "上传会话已过期，请重新上传");
  }
  if (status == "PENDING") {
    throw conflict("MATERIAL_UPLOAD_NOT_RECEIVED", "素材文件尚未上传完成");
  }
  // VALIDATING, COMPLETED and FAILED return false, so a repeated call queues no second validation
  // job.
  if (status != "RECEIVED") return false;  // already completed: the status tells the rest
  db.run("UPDATE material_uploads SET status = 'VALIDATING', completed_at = ? WHERE id = ?", nowMs,
         session.id);
  return true;
}

bool validateUpload(Database& db, const std::string& uploadId, std::int64_t nowMs) {
  auto session = findSession(db, uploadId);
  // True means "done with this id". An unknown id or one no longer VALIDATING is dropped, and only
  // a hold returns false so the session can be retried.
  if (!session || session->status != "VALIDATING") return true;
  if (validationHeld(db)) return false;
  std::string content;
  if (session->fileId) {
    auto st = db.prepare("SELECT content FROM business_files WHERE id = ?");
    st.bindAll(*session->fileId);
    if (st.next()) content = st.text("content");
  }
  // A missing file row leaves content empty, which fails the size comparison and is reported as a
  // missing file.
  if (!session->fileId || static_cast<std::int64_t>(content.size()) != session->sizeBytes) {
    fail(db, *session, "MATERIAL_FILE_MISSING", "素材文件不完整，请重新上传", nowMs);
    return true;
  }
  if (!uploadContentMatches(session->mimeType, content)) {
    fail(db, *session, "MATERIAL_CONTENT_MISMATCH", "文件内容与声明的格式不符，已拒绝入库", nowMs);
    return true;
  }
  std::optional<PixelSize> pixels;
  // Only images are probed. Other kinds store NULL width and height.
  if (session->kind == "IMAGE") {
    pixels = imagePixelSize(session->mimeType, content);
    if (!pixels) {
      fail(db, *session, "MATERIAL_IMAGE_INVALID", "图片文件头无法识别，已拒绝入库", nowMs);
      return true;
    }
  }
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO material_assets (document_id, asset_no, title, original_filename, "
      "description, kind, status, size_bytes, mime_type, extension, width, height, sha256, "
      "file_id, folder_id, created_by_user_id, created_by_name, created_at, updated_at, version) "
      "VALUES (?, ?, ?, ?, ?, ?, 'ACTIVE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
      documentId, newAssetNo(nowMs), session->title, session->originalFilename,
      session->description, session->kind, session->sizeBytes, session->mimeType,
      extensionOf(session->originalFilename),
      pixels ? std::optional<std::int64_t>(pixels->width) : std::nullopt,
      pixels ? std::optional<std::int64_t>(pixels->height) : std::nullopt, sha256Of(content),
      *session->fileId, session->folderId, session->userId, session->userName, nowMs, nowMs);
  // The asset id must be read before setAssetTags, whose writes could change lastInsertId.
  const auto assetId = db.lastInsertId();
  std::vector<std::string> tags;
  // get<std::string> throws if a stored tag is not a string.
  for (const auto& t : session->tags) tags.push_back(t.get<std::string>());
  setAssetTags(db, assetId, tags, nowMs);
  // The file leaves QUARANTINED only once the asset row exists.
  db.run("UPDATE business_files SET status = 'CONFIRMED' WHERE id = ?", *session->fileId);
  db.run("UPDATE material_uploads SET status = 'COMPLETED', asset_id = ? WHERE id = ?", assetId,
         session->id);
  recordAudit(db, session->userId, session->userName,
              AuditEntry{"MATERIAL", "MATERIAL_ASSET_UPLOADED", "material-asset", documentId,
                         std::nullopt, nullptr,
                         Json{{"title", session->title},
                              {"originalFilename", session->originalFilename},
                              {"mimeType", session->mimeType},
                              {"sizeBytes", session->sizeBytes}}},
              session->uploadId, nowMs);
  return true;
}

// Used to requeue sessions that are still VALIDATING.
std::vector<std::string> uploadsAwaitingValidation(Database& db) {
  std::vector<std::string> ids;
  auto st = db.prepare("SELECT upload_id FROM material_uploads WHERE status = 'VALIDATING'");
  while (st.next()) ids.push_back(st.text("upload_id"));
  return ids;
}

// Holding is idempotent through ON CONFLICT DO NOTHING, and releasing deletes the row.
void setValidationHeld(Database& db, bool held) {
  if (held) {
    db.run("INSERT INTO settings (key, value) VALUES (?, '1') ON CONFLICT(key) DO NOTHING",
           kHeldKey);
  } else {
    db.run("DELETE FROM settings WHERE key = ?", kHeldKey);
  }
}

bool validationHeld(Database& db) {
  return db.scalar("SELECT 1 FROM settings WHERE key = ?", kHeldKey).has_value();
}

}  // namespace krov::devapi::materials
