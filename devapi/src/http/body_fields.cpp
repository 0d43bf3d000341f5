/*
 * Validates a JSON request body field by field against a list of allowed names. Each wrong shape
 * becomes a 400 ApiFailure whose details carry the field name and the reason. The constructor
 * checks the body's shape and its field names once. Each accessor then checks one field's
 * presence, type and bounds when the handler reads it, so checks run in the order the handler
 * reads fields. String lengths are measured in Unicode code points, not bytes.
 */
#include "http/body_fields.h"

#include <string>

#include "http/api_failure.h"

namespace krov::devapi {
namespace {

// Every per-field refusal shares the VALIDATION_ERROR code; only the details say which field
// failed and why.
ApiFailure fieldError(const std::string& name, const std::string& reason) {
  return badRequest("VALIDATION_ERROR", "参数 " + name + " 无效",
                    Json{{"field", name}, {"reason", reason}});
}

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "你好" is 6 bytes but
// counts as 2 code points.
std::size_t codePointCount(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xc0) != 0x80) ++n;
  }
  return n;
}

// Strips spaces, tabs, CR and LF from both ends; an empty or all-whitespace string yields an empty
// string.
std::string trim(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

BodyFields::BodyFields(const Json& body, std::initializer_list<const char*> allowed) : body_(body) {
  // A null body (nothing sent) passes with no checks, and every accessor then treats each field as
  // absent.
  if (body.is_null()) return;
  if (!body.is_object()) {
    throw badRequest("INVALID_BODY", "请求正文必须是 JSON 对象");
  }
  // All unknown names are gathered before throwing, so one reply lists every unsupported field.
  Json unknown = Json::array();
  for (const auto& [key, value] : body.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || key == name;
    if (!known) unknown.push_back(key);
  }
  if (!unknown.empty()) {
    throw badRequest("UNKNOWN_FIELDS", "请求包含不支持的字段", Json{{"fields", unknown}});
  }
}

bool BodyFields::has(const char* name) const {
  // A field that is present but holds JSON null counts as absent, so optional accessors fall back
  // and required ones refuse it.
  return body_.is_object() && body_.contains(name) && !body_[name].is_null();
}

const Json& BodyFields::raw(const char* name) const {
  static const Json kNull;
  return has(name) ? body_[name] : kNull;
}

std::optional<std::string> BodyFields::optionalString(const char* name,
                                                      std::size_t maxLength) const {
  if (!has(name)) return std::nullopt;
  const auto& v = body_[name];
  if (!v.is_string()) throw fieldError(name, "必须是文本");
  auto text = v.get<std::string>();
  if (codePointCount(text) > maxLength) throw fieldError(name, "过长");
  return text;
}

std::string BodyFields::requiredString(const char* name, std::size_t maxLength) const {
  auto text = optionalString(name, maxLength);
  // Whitespace-only text is refused, but the value returned is the original, untrimmed text.
  if (!text || trim(*text).empty()) throw fieldError(name, "不能为空");
  return *text;
}

bool BodyFields::optionalBool(const char* name, bool fallback) const {
  if (!has(name)) return fallback;
  if (!body_[name].is_boolean()) throw fieldError(name, "必须是布尔值");
  return body_[name].get<bool>();
}

bool BodyFields::requiredBool(const char* name) const {
  if (!has(name)) throw fieldError(name, "不能为空");
  // Presence has just been checked, so the fallback passed here is never returned.
  return optionalBool(name, false);
}

std::int64_t BodyFields::requiredInteger(const char* name, std::int64_t min,
                                         std::int64_t max) const {
  if (!has(name)) throw fieldError(name, "不能为空");
  const auto& v = body_[name];
  // Only JSON integers pass; 3.0 or "3" is refused as not an integer, before the range check.
  if (!v.is_number_integer()) throw fieldError(name, "必须是整数");
  const auto n = v.get<std::int64_t>();
  if (n < min || n > max) throw fieldError(name, "超出范围");
  return n;
}

std::string requireReason(const BodyFields& fields, const char* name, std::size_t min,
                          std::size_t max) {
  // An absent reason becomes "" and so fails the minimum. Text over 100000 code points, or a
  // non-string value, is refused by optionalString before the range check here.
  const auto reason = trim(fields.optionalString(name, 100000).value_or(""));
  const auto n = codePointCount(reason);
  if (n < min || n > max) {
    throw badRequest(
        "REASON_INVALID",
        "操作原因需填写 " + std::to_string(min) + " 至 " + std::to_string(max) + " 个字",
        Json{{"field", name}, {"min", min}, {"max", max}});
  }
  return reason;
}

}  // namespace krov::devapi
