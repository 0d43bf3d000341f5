/*
 * Implements the library's stateless checks. A declared MIME type maps to one of five kinds
 * through a fixed allow list, and each kind has a byte limit. Tag lists from a request are
 * cleaned. Stored statuses and timestamps decide whether a change is refused. Callers pass in the
 * current time, so every result depends only on the arguments. Refusals come back as an optional
 * ApiFailure, where nullopt means the change is allowed; only tagNames throws instead.
 */
#include "materials/material_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "http/body_fields.h"

namespace krov::devapi::materials {
namespace {

// Matching is an exact string compare, so callers must pass the type through normalizedMime first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAllowed = {{
    {"image/jpeg", "IMAGE"},
    {"image/png", "IMAGE"},
    {"image/webp", "IMAGE"},
    {"video/mp4", "VIDEO"},
    {"video/quicktime", "VIDEO"},
    {"audio/mpeg", "AUDIO"},
    {"audio/mp4", "AUDIO"},
    {"audio/wav", "AUDIO"},
    {"application/pdf", "PDF"},
    {"text/plain", "TEXT"},
}};

// Casts through unsigned char because std::tolower is undefined for negative char values other
// than EOF.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string normalizedMime(std::string_view declared) {
  // Example: " Image/PNG; charset=x" is cut before ';' to " Image/PNG", trimmed, then lowered to
  // "image/png". Without a ';', find returns npos and substr keeps the whole text.
  return lower(trim(std::string(declared.substr(0, declared.find(';')))));
}

std::optional<std::string> kindOfMime(std::string_view mime) {
  for (const auto& [type, kind] : kAllowed) {
    if (type == mime) return std::string(kind);
  }
  return std::nullopt;
}

// Any kind not named here, including unknown strings, gets the 5 MiB limit. VIDEO gives 100 ×
// 1048576 = 104857600 bytes.
std::int64_t sizeLimitOf(std::string_view kind) {
  constexpr std::int64_t kMiB = 1024 * 1024;
  if (kind == "VIDEO") return 100 * kMiB;
  if (kind == "AUDIO" || kind == "PDF") return 50 * kMiB;
  if (kind == "IMAGE") return 20 * kMiB;
  return 5 * kMiB;  // TEXT
}

std::string extensionOf(std::string_view filename) {
  const auto dot = filename.rfind('.');
  // "README" and "notes." give "". rfind takes the last dot, so "a.tar.GZ" gives "gz".
  if (dot == std::string_view::npos || dot + 1 == filename.size()) return "";
  return lower(filename.substr(dot + 1));
}

std::vector<std::string> tagNames(const Json& tags) {
  std::vector<std::string> names;
  if (tags.is_null()) return names;
  if (!tags.is_array()) {
    throw badRequest("VALIDATION_ERROR", "标签必须是名称列表", Json{{"field", "tags"}});
  }
  for (const auto& tag : tags) {
    if (!tag.is_string()) {
      throw badRequest("VALIDATION_ERROR", "标签必须是名称列表", Json{{"field", "tags"}});
    }
    const auto name = trim(tag.get<std::string>());
    // Repeats are compared after trimming, so " a" and "a" count once. Skipped names are never
    // length-checked.
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    // Counts code points, not bytes, so 32 Chinese characters (96 UTF-8 bytes) pass.
    if (codePointCount(name) > kMaxTagLength) {
      throw badRequest("MATERIAL_TAG_TOO_LONG", "标签名称不能超过 32 个字符",
                       Json{{"field", "tags"}});
    }
    // Once ten names are kept the loop stops, so later entries are neither kept nor validated.
    if (names.size() == kMaxTags) break;
    names.push_back(name);
  }
  return names;
}

bool restoreWindowPassed(std::int64_t archivedAtMs, std::int64_t nowMs) {
  // The comparison is strict: an archive exactly 30 days old is still restorable.
  return nowMs - archivedAtMs > kRestoreWindowMs;
}

std::optional<ApiFailure> restoreRefusal(std::int64_t archivedAtMs, std::int64_t nowMs) {
  if (!restoreWindowPassed(archivedAtMs, nowMs)) return std::nullopt;
  return ApiFailure(410, "MATERIAL_RESTORE_WINDOW_PASSED",
                    "素材归档已超过 30 天，已被清理，无法恢复");
}

// Any status other than ACTIVE, including unknown values, gets the archived action set.
std::vector<std::string> assetActions(std::string_view status) {
  if (status == "ACTIVE") return {"PREVIEW", "EDIT", "PUBLISH", "ARCHIVE"};
  return {"EDIT", "RESTORE"};
}

std::optional<ApiFailure> publishRefusal(std::string_view status) {
  if (status == "ACTIVE") return std::nullopt;
  return conflict("MATERIAL_ASSET_ARCHIVED", "已归档的素材不能公开，请先恢复");
}

std::optional<ApiFailure> archiveRefusal(std::string_view status) {
  if (status == "ACTIVE") return std::nullopt;
  return conflict("MATERIAL_ASSET_STATUS_CHANGED", "素材已归档，请刷新后重试");
}

std::optional<ApiFailure> restoreStatusRefusal(std::string_view status) {
  if (status == "ARCHIVED") return std::nullopt;
  return conflict("MATERIAL_ASSET_STATUS_CHANGED", "素材已是可用状态，请刷新后重试");
}

std::optional<ApiFailure> folderParentRefusal(std::string_view folderId,
                                              const std::vector<std::string>& parentChain) {
  // The chain starts with the new parent itself, so moving a folder under itself is refused, as is
  // moving it under a descendant.
  if (std::find(parentChain.begin(), parentChain.end(), folderId) == parentChain.end()) {
    return std::nullopt;
  }
  return unprocessable("MATERIAL_FOLDER_PARENT_INVALID", "上级目录不能是该文件夹本身或其子目录");
}

std::string uploadStatusAt(std::string_view stored, std::int64_t expiresAtMs, std::int64_t nowMs) {
  // Only PENDING and RECEIVED expire, and expiry applies from expiresAtMs on. VALIDATING,
  // COMPLETED and FAILED read as stored at any time.
  if ((stored == "PENDING" || stored == "RECEIVED") && nowMs >= expiresAtMs) return "EXPIRED";
  return std::string(stored);
}

}  // namespace krov::devapi::materials
