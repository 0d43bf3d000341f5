/*
 * Validates announcement create and update bodies and decides which state changes an announcement
 * allows. announcementFields reads a BodyFields limited to a fixed set of keys and applies the
 * defaults, ALL audience and NORMAL priority. It throws a 400 VALIDATION_ERROR that names the
 * first field that fails. announcementActions is the single table from status to offered actions,
 * and the edit, publish and cancel refusals consult it. The offered actions and the refusals
 * therefore cannot disagree.
 */
#include "system/announcement_rules.h"

#include <algorithm>

#include "core/iso_time.h"
#include "http/body_fields.h"

namespace krov::devapi {
namespace {

// A linear search, which is enough for the short fixed lists below.
bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Every field failure shares the code VALIDATION_ERROR, with details of the form {"field": name}.
ApiFailure invalid(const char* field, const char* message) {
  return badRequest("VALIDATION_ERROR", message, Json{{"field", field}});
}

}  // namespace

AnnouncementFields announcementFields(const Json& body, std::int64_t nowMs) {
  // expectedVersion is among the accepted keys but is not read here.
  BodyFields f(body, {"audience", "title", "summary", "payload", "priority", "expiresAt",
                      "expectedVersion"});
  AnnouncementFields out;
  out.audience = f.has("audience") ? f.requiredString("audience", 32) : "ALL";
  if (!contains({"ALL", "OWNER", "SERVICE_PROVIDER", "ADMIN"}, out.audience)) {
    throw invalid("audience", "目标受众无效");
  }
  out.priority = f.has("priority") ? f.requiredString("priority", 16) : "NORMAL";
  if (!contains({"LOW", "NORMAL", "HIGH"}, out.priority)) {
    throw invalid("priority", "展示优先级无效");
  }
  // A missing or non-string title becomes empty and is refused. Trimming comes first, so a title
  // of only spaces is refused. The limit counts code points, so 120 CJK characters, 360 UTF-8
  // bytes, still pass.
  out.title = trim(f.has("title") && f.raw("title").is_string() ? f.raw("title").get<std::string>()
                                                                : std::string());
  if (out.title.empty() || codePointCount(out.title) > 120) {
    throw invalid("title", "标题需为 1～120 字");
  }
  out.summary =
      trim(f.has("summary") && f.raw("summary").is_string() ? f.raw("summary").get<std::string>()
                                                            : std::string());
  if (out.summary.empty() || codePointCount(out.summary) > 500) {
    throw invalid("summary", "摘要需为 1～500 字");
  }
  // A missing or null payload becomes {}. The size limit applies to the serialized JSON, so
  // {"a":1} counts 7 bytes against 8192.
  out.payload = f.has("payload") && !f.raw("payload").is_null() ? f.raw("payload") : Json::object();
  if (!out.payload.is_object()) throw invalid("payload", "扩展数据必须是 JSON 对象");
  if (out.payload.dump().size() > kAnnouncementPayloadMaxBytes) {
    throw invalid("payload", "扩展数据不能超过 8 KB");
  }
  // A missing or null expiresAt means the announcement never expires. A non-string or unparsable
  // value is a 400, and so is an instant equal to nowMs, since it must be strictly later.
  if (f.has("expiresAt") && !f.raw("expiresAt").is_null()) {
    const auto& value = f.raw("expiresAt");
    const auto ms = value.is_string() ? msFromIso(value.get<std::string>()) : std::nullopt;
    if (!ms) throw invalid("expiresAt", "失效时间格式无效");
    if (*ms <= nowMs) throw invalid("expiresAt", "失效时间必须晚于当前时间");
    out.expiresAtMs = ms;
  }
  return out;
}

// Any status other than DRAFT or PUBLISHED, including unknown ones, offers nothing.
std::vector<std::string> announcementActions(std::string_view status) {
  if (status == "DRAFT") return {"EDIT", "PUBLISH", "CANCEL"};
  if (status == "PUBLISHED") return {"CANCEL"};
  return {};
}

std::optional<ApiFailure> editRefusal(std::string_view status) {
  if (contains(announcementActions(status), "EDIT")) return std::nullopt;
  return conflict("ANNOUNCEMENT_NOT_EDITABLE", "公告已发布或已取消，不能再编辑");
}

// Status is checked before expiry. A published announcement gets a 409 even if it has expired,
// while a draft whose expiry is at or before nowMs gets a 422.
std::optional<ApiFailure> publishRefusal(std::string_view status,
                                         std::optional<std::int64_t> expiresAtMs,
                                         std::int64_t nowMs) {
  if (!contains(announcementActions(status), "PUBLISH")) {
    return conflict("ANNOUNCEMENT_STATUS_CHANGED", "只有草稿可以发布，请刷新后重试");
  }
  if (expiresAtMs && *expiresAtMs <= nowMs) {
    return unprocessable("ANNOUNCEMENT_EXPIRED", "公告已过失效时间，无法发布");
  }
  return std::nullopt;
}

std::optional<ApiFailure> cancelRefusal(std::string_view status) {
  if (contains(announcementActions(status), "CANCEL")) return std::nullopt;
  return conflict("ANNOUNCEMENT_STATUS_CHANGED", "公告已取消，请刷新后重试");
}

// An expiry exactly at nowMs already keeps the announcement out of the inbox.
bool reachesAdminInbox(std::string_view status, std::string_view audience,
                       std::optional<std::int64_t> expiresAtMs, std::int64_t nowMs) {
  return status == "PUBLISHED" && (audience == "ALL" || audience == "ADMIN") &&
         (!expiresAtMs || *expiresAtMs > nowMs);
}

}  // namespace krov::devapi
