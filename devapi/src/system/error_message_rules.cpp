/*
 * Validates and fills error text templates. Placeholders are {{name}} with a letter first and only
 * letters or digits after, so {{order_no}} is plain text. overrideProblem runs its checks in a
 * fixed order and returns the first failure as a display message. It uses codePoints for lengths
 * and character classes, templateVariables for placeholders and technical to reject code-like
 * wording. fillTemplate substitutes values into a text.
 */
#include "system/error_message_rules.h"

#include <algorithm>
#include <regex>

#include "http/body_fields.h"

namespace krov::devapi::errors {
namespace {

const std::regex& variablePattern() {
  static const std::regex pattern(R"(\{\{([A-Za-z][A-Za-z0-9]*)\}\})");
  return pattern;
}

// Decodes UTF-8 leniently: a broken sequence counts as one replacement character.
std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // A lead byte whose sequence would run past the end yields one U+FFFD and ends decoding.
    if (extra > 0 && i + extra >= text.size()) {
      out.push_back(0xFFFD);
      break;
    }
    for (int k = 1; k <= extra; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "、") + n;
  return out;
}

// Any one pattern hitting rejects the text. The patterns cover listed technical words, camelCase
// and PascalCase identifiers, runs of three or more capitals, snake_case, dotted names like
// message keys, and system path segments. Placeholders are replaced with a sample before this
// check, so {{orderNo}} passes while a bare orderNo does not.
bool technical(const std::string& sample) {
  using std::regex;
  static const std::vector<regex> patterns = {
      regex(R"(\b(sql|sqlstate|select|insert|update|delete|constraint|exception|stack|trace|)"
            R"(repository|database|postgres|mysql|redis|undefined|null|nan|payload|field|status|)"
            R"(decision|operationid|idempotency|outbox)\b)",
            regex::icase),
      regex(R"(\b[a-z]+[A-Z][A-Za-z0-9]*\b)"),
      regex(R"(\b[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]*\b)"),
      regex(R"(\b[A-Z][A-Z0-9_]{2,}\b)"),
      regex(R"(\b[a-z0-9]+_[a-z0-9_]*\b)"),
      regex(R"(\b[a-z][a-z0-9]*(\.[a-z][a-z0-9]*)+\b)"),
      regex(R"(/(srv|app|home|users|var|etc|tmp)/)", regex::icase),
  };
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const regex& p) { return std::regex_search(sample, p); });
}

}  // namespace

std::vector<std::string> templateVariables(const std::string& text) {
  std::vector<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), variablePattern()), end; it != end; ++it) {
    const auto name = (*it)[1].str();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::optional<std::string> overrideProblem(const std::string& text,
                                           const std::vector<std::string>& allowed,
                                           const std::vector<std::string>& required) {
  const auto points = codePoints(text);
  // Lengths count code points, so a 300-character Chinese text passes although it takes 900 bytes.
  if (points.size() < 2 || points.size() > 300) return "覆盖文案需为 2～300 字";
  if (std::none_of(points.begin(), points.end(),
                   [](char32_t c) { return c >= 0x3400 && c <= 0x9FFF; })) {
    return "覆盖文案必须包含自然语言中文";
  }
  // Code points below 32 include newline and tab, so the text must stay on one line.
  if (std::any_of(points.begin(), points.end(),
                  [](char32_t c) { return c < 32 || c == 127 || c == '<' || c == '>'; })) {
    return "覆盖文案不能包含换行、控制字符或 HTML 标签";
  }
  const auto used = templateVariables(text);
  std::vector<std::string> notAllowed, missing;
  for (const auto& name : used) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      notAllowed.push_back(name);
    }
  }
  // Allowed variables are checked before required ones: with allowed [limitYuan], a text using
  // {{amount}} returns the not-allowed message naming amount.
  if (!notAllowed.empty()) return "存在未允许的模板变量：" + joined(notAllowed);
  for (const auto& name : required) {
    if (std::find(used.begin(), used.end(), name) == used.end()) missing.push_back(name);
  }
  if (!missing.empty()) return "必须保留模板变量：" + joined(missing);
  if (technical(std::regex_replace(text, variablePattern(), "示例值"))) {
    return "覆盖文案不能包含错误码、内部字段名、路径或技术词";
  }
  return std::nullopt;
}

std::optional<std::string> reasonProblem(const std::string& reason) {
  const auto length = codePointCount(trim(reason));
  if (length < 5 || length > 3000) return "变更原因需为 5～3000 字";
  return std::nullopt;
}

// Non-object values leave the text unchanged. A variable that is missing from values or null keeps
// its literal {{name}}. Strings go in without quotes and other values as their JSON, so
// {"retryAfterSeconds": 30} turns {{retryAfterSeconds}} into 30.
std::string fillTemplate(const std::string& text, const Json& values) {
  if (!values.is_object()) return text;
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), variablePattern()), end; it != end; ++it) {
    const auto& match = *it;
    out.append(last, match[0].first);
    const auto name = match[1].str();
    const auto value = values.find(name);
    if (value == values.end() || value->is_null()) {
      out += match[0].str();
    } else {
      out += value->is_string() ? value->get<std::string>() : value->dump();
    }
    last = match[0].second;
  }
  out.append(last, text.cend());
  return out;
}

}  // namespace krov::devapi::errors
