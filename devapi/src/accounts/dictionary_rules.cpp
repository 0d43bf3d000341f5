/*
 * Validates dictionary and item fields for the administration API: each check returns nullopt when
 * the value passes, otherwise an ApiFailure for the caller to report. Field checks yield 400
 * VALIDATION_ERROR failures naming the field through invalid(), status changes get a separate
 * conflict, and locked dictionaries a 403. Lengths of names and labels count characters, not UTF-8
 * bytes.
 */
#include "accounts/dictionary_rules.h"

#include <algorithm>
#include <regex>
#include <set>

#include "http/body_fields.h"

namespace krov::devapi {
namespace {

ApiFailure invalid(const char* field, const std::string& message) {
  return badRequest("VALIDATION_ERROR", message, Json{{"field", field}});
}

// Code points of a UTF-8 text (the text is valid UTF-8: it came through the JSON parser).
std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length and its payload bits: for bytes E4 B8 AD, length is 3 and
    // payload 0x4, then (0x4<<6|0x38)<<6|0x2D = 0x4E2D, a character in the range itemLabelProblem
    // requires.
    int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

const std::vector<std::string>& openDictionaryCodes() {
  // Descriptive vocabularies no rule switches on; state machines stay locked in code.
  static const std::vector<std::string> codes = {"ORDER_NOTE_TYPE", "AFTER_SALE_ISSUE_TYPE",
                                                 "CUSTOMER_SERVICE_TAG", "OWNER_FEEDBACK_TOPIC"};
  return codes;
}

std::optional<ApiFailure> dictionaryCodeProblem(const std::string& code) {
  // One uppercase letter followed by 1 to 63 of A-Z, 0-9 or underscore: "AB" passes, while "A" and
  // "ab" fail.
  static const std::regex pattern("^[A-Z][A-Z0-9_]{1,63}$");
  if (std::regex_match(code, pattern)) return std::nullopt;
  return invalid("code", "编码需以大写字母开头，仅含大写字母、数字和下划线，长度 2-64 位");
}

std::optional<ApiFailure> dictionaryNameProblem(const std::string& trimmedName) {
  const auto length = codePointCount(trimmedName);
  if (length >= 1 && length <= 80) return std::nullopt;
  return invalid("name", "字典名称需填写 1-80 个字");
}

std::optional<ApiFailure> descriptionProblem(const std::string& description, const char* text) {
  if (codePointCount(description) <= 1000) return std::nullopt;
  return invalid("description", text);
}

std::optional<ApiFailure> audiencesProblem(const std::vector<std::string>& audiences) {
  static const std::set<std::string> known = {"PUBLIC", "OWNER", "SERVICE_PROVIDER", "ADMIN"};
  // Duplicates shrink the set: ["OWNER","OWNER"] gives size 1 against 2 and fails like an empty
  // list or an unknown audience, all with the same message.
  const std::set<std::string> unique(audiences.begin(), audiences.end());
  if (audiences.empty() || unique.size() != audiences.size() ||
      !std::all_of(audiences.begin(), audiences.end(),
                   [&](const std::string& a) { return known.count(a) > 0; })) {
    return invalid("audiences", "请至少选择一个可见调用面");
  }
  return std::nullopt;
}

std::optional<ApiFailure> itemValueProblem(const std::string& value) {
  static const std::regex pattern("^[A-Z][A-Z0-9_]{0,79}$");
  if (std::regex_match(value, pattern)) return std::nullopt;
  return invalid("value", "字典值需以大写字母开头，仅含大写字母、数字和下划线，共 1-80 位");
}

std::optional<ApiFailure> itemLabelProblem(const std::string& trimmedLabel) {
  const auto points = codePoints(trimmedLabel);
  // Counted in code points: "价格咨询" is 4 characters, all in U+4E00 to U+9FFF, and passes; a label
  // of Latin letters alone fails however short it is.
  const bool chinese = std::any_of(points.begin(), points.end(),
                                   [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
  if (!points.empty() && points.size() <= 80 && chinese) return std::nullopt;
  return invalid("label", "中文名称需填写 1-80 个字，并至少包含一个中文字符");
}

std::optional<ApiFailure> colorProblem(const std::string& color) {
  static const std::regex pattern("^#[0-9A-Fa-f]{6}$");
  if (std::regex_match(color, pattern)) return std::nullopt;
  return invalid("color", "颜色必须使用标准的 6 位十六进制色值，例如 #3B82F6");
}

std::optional<ApiFailure> extraProblem(const Json& extra) {
  if (!extra.is_object()) return invalid("extra", "扩展数据必须是标准的 JSON 对象");
  // The 4096 limit applies to the bytes of the dump() output, and that byte count is echoed in the
  // message.
  const auto text = extra.dump();
  if (text.size() > 4096) {
    return invalid("extra", "扩展数据大小为 " + std::to_string(text.size()) +
                                " 字节，不能超过 4096 字节");
  }
  // Lowercasing the whole serialisation checks keys as well as values, and catches "<SCRIPT" or
  // "JavaScript:" too.
  const auto folded = lower(text);
  if (folded.find("<script") != std::string::npos ||
      folded.find("javascript:") != std::string::npos) {
    return invalid("extra", "扩展数据包含不安全脚本内容（已拦截）");
  }
  return std::nullopt;
}

std::optional<ApiFailure> itemStatusRefusal(const std::string& from, const std::string& to) {
  // Allowed moves are DRAFT or DISABLED to ENABLED, and ENABLED to DISABLED; nothing moves back to
  // DRAFT.
  const bool allowed = (to == "ENABLED" && (from == "DRAFT" || from == "DISABLED")) ||
                       (to == "DISABLED" && from == "ENABLED");
  if (allowed) return std::nullopt;
  if (to != "ENABLED" && to != "DISABLED") return invalid("status", "字典项状态无效");
  // A valid target that the current status cannot reach is a conflict carrying that status: DRAFT
  // to DISABLED gets the draft message, and ENABLED to ENABLED gets the already-in-that-state one.
  return conflict("DICTIONARY_ITEM_STATUS_INVALID",
                  from == "DRAFT" ? "草稿字典项只能启用" : "字典项已是该状态，请刷新后重试",
                  Json{{"status", from}});
}

std::optional<ApiFailure> lockedRefusal(bool mutableDictionary) {
  if (mutableDictionary) return std::nullopt;
  return ApiFailure(403, "DICTIONARY_CODE_LOCKED", "代码锁定字典为只读，不可修改定义、字典项或排序");
}

}  // namespace krov::devapi
