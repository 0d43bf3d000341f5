/*
 * Checks configuration settings against the per-field rules stored in the catalogue and against
 * rules that tie fields of one domain together. validateDomain runs validateField on every
 * catalogue field, treating an absent key as null, and then lets crossFieldRules add
 * domain-specific errors. The result maps a field key to one message, and an empty map means the
 * settings pass. validateField handles the array rule types itself and hands every other type to
 * scalarMessage, which also checks each column of object-array rows. Cross-field checks skip any
 * comparison whose inputs are missing or of the wrong type, because the per-field pass already
 * reports those.
 */
#include "configuration/rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <regex>
#include <set>
#include <vector>

#include "http/body_fields.h"

namespace krov::devapi::configuration {
namespace {

constexpr std::int64_t kMaxSafe = 9007199254740991;  // 2^53 − 1, what the console can hold

bool isWhole(const Json& v) {
  // Only JSON integers qualify: 3.0 stored as a float is rejected even though it is whole.
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n >= -kMaxSafe && n <= kMaxSafe;
  }
  return false;
}

// A decimal text of a non-negative whole number without leading zeros.
bool isMoneyText(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // Rejects leading zeros such as "007" but still accepts "0" itself.
  return s == "0" || s[0] != '0';
}

// Compares two money texts as whole numbers of any size.
int compareMoney(const std::string& a, const std::string& b) {
  // With no leading zeros, the longer text is the larger number. Texts of equal length compare
  // digit by digit: "999" < "1000" by length, and "120" < "130" by text.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::size_t decimalPlaces(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return 0;
  const auto text = v.dump();  // shortest text that reads back as the same double
  const auto e = text.find_first_of("eE");
  const auto mantissa = text.substr(0, e);
  const auto dot = mantissa.find('.');
  // Digits after the point, minus the exponent. "0.125" gives 3. "1.5e-07" gives 1 + 7 = 8.
  // "2.5e+20" gives 1 − 20, which is clamped to 0.
  long fraction = dot == std::string::npos ? 0 : static_cast<long>(mantissa.size() - dot - 1);
  if (e != std::string::npos) fraction -= std::stol(text.substr(e + 1));
  return fraction > 0 ? static_cast<std::size_t>(fraction) : 0;
}

std::string num(const Json& v) { return v.dump(); }

bool hasRepeats(const std::vector<Json>& items) {
  std::set<std::string> seen;
  for (const auto& item : items) {
    // Items are compared by their JSON text, so 1 and 1.0 count as different values.
    if (!seen.insert(item.dump()).second) return true;
  }
  return false;
}

std::optional<std::string> scalarMessage(const Json& value, const Json& rule) {
  const auto type = rule.at("type").get<std::string>();
  if (type == "boolean") {
    if (value.is_boolean()) return std::nullopt;
    return "必须选择开启或关闭";
  }
  if (type == "integer") {
    const auto min = rule.at("min").get<std::int64_t>();
    const auto max = rule.at("max").get<std::int64_t>();
    // Bounds are inclusive. An integer outside ±kMaxSafe fails even when the rule's max would
    // allow it.
    if (isWhole(value) && value.get<std::int64_t>() >= min && value.get<std::int64_t>() <= max)
      return std::nullopt;
    return "请输入 " + num(rule.at("min")) + "-" + num(rule.at("max")) + " 的整数";
  }
  if (type == "decimal") {
    const auto precision = rule.at("precision").get<std::size_t>();
    // Integers also pass as decimals, because is_number covers them. The bounds are inclusive and
    // compared as doubles.
    if (value.is_number() && value.get<double>() >= rule.at("min").get<double>() &&
        value.get<double>() <= rule.at("max").get<double>() && decimalPlaces(value) <= precision)
      return std::nullopt;
    return "请输入 " + num(rule.at("min")) + "-" + num(rule.at("max")) + "，最多 " +
           std::to_string(precision) + " 位小数";
  }
  if (type == "money") {
    // Money is a text of digits in minor units, so amounts of any size are compared exactly and
    // never pass through double.
    if (!isMoneyText(value)) return "请输入非负整数分，不要输入小数点";
    const auto& amount = value.get_ref<const std::string&>();
    const auto min = rule.at("min").get<std::string>();
    // A rule with no max has no upper bound, and the message then shows the bound as unlimited.
    const bool hasMax = rule.contains("max");
    const bool tooHigh = hasMax && compareMoney(amount, rule.at("max").get<std::string>()) > 0;
    if (compareMoney(amount, min) < 0 || tooHigh) {
      return "金额范围为 " + min + "-" + (hasMax ? rule.at("max").get<std::string>() : "不限") +
             " 分";
    }
    return std::nullopt;
  }
  if (type == "enum") {
    const auto& values = rule.at("values");
    if (value.is_string() && std::find(values.begin(), values.end(), value) != values.end())
      return std::nullopt;
    return "请选择允许的枚举值";
  }
  if (type == "string") {
    const bool nullable = rule.value("nullable", false);
    // For a nullable field, both null and "" pass before the length and pattern checks. A blank
    // such as "  " does not take this path: it is trimmed and measured like any other text.
    if (nullable && (value.is_null() || value == "")) return std::nullopt;
    if (!value.is_string()) return "请输入文本";
    const auto trimmed = trim(value.get<std::string>());
    // Length counts code points of the trimmed text, so each CJK character counts as one.
    const auto length = codePointCount(trimmed);
    const auto min = rule.at("min").get<std::size_t>();
    const auto max = rule.at("max").get<std::size_t>();
    if (length < min || length > max) {
      return "文本长度必须为 " + std::to_string(min) + "-" + std::to_string(max) + " 个字符";
    }
    if (rule.contains("pattern") &&
        !std::regex_search(trimmed, std::regex(rule.at("pattern").get<std::string>()))) {
      return "文本格式不符合后端规则";
    }
    return std::nullopt;
  }
  // An unknown rule type comes from the catalogue, not from user input, so it throws instead of
  // becoming a field message.
  throw std::logic_error("unknown configuration rule type " + type);
}

std::optional<std::string> countMessage(const Json& value, const Json& rule, const char* noun) {
  const auto min = rule.at("minItems").get<std::size_t>();
  const auto max = rule.at("maxItems").get<std::size_t>();
  // Bounds are inclusive. A non-array value, including a missing one, fails with the same message.
  if (value.is_array() && value.size() >= min && value.size() <= max) return std::nullopt;
  return "必须配置 " + std::to_string(min) + "-" + std::to_string(max) + " " + noun;
}

using Errors = std::map<std::string, std::string>;

// A number setting; anything else (an emptied input) takes part in no comparison.
std::optional<double> number(const Json& settings, const char* key) {
  const auto it = settings.find(key);
  // A string or null in a numeric field yields no number, so every comparison that uses it is
  // skipped.
  if (it == settings.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

bool isTrue(const Json& settings, const char* key) {
  return settings.contains(key) && settings.at(key) == true;
}
bool isFalse(const Json& settings, const char* key) {
  return settings.contains(key) && settings.at(key) == false;
}

// `reminder` must come before `timeout` × factor; an emptied input never fires.
void reminderBefore(const Json& s, Errors& errors, const char* reminder, const char* timeout,
                    double factor = 1) {
  const auto before = number(s, reminder);
  const auto limit = number(s, timeout);
  // Example with factor 60: a reminder of 90 minutes against a 2-hour timeout gives 90 >= 120,
  // which is false, so it passes. A reminder of 120 would fail.
  if (before && limit && *before >= *limit * factor) {
    errors[reminder] = "提醒时间必须早于对应超时时间";
  }
}

void crossFieldRules(const std::string& code, const Json& s, Errors& errors) {
  if (code == "SECURITY_ACCOUNT") {
    if (isTrue(s, "ownerSelfRegistrationEnabled") &&
        isFalse(s, "ownerAccountPasswordRegistrationEnabled") &&
        isFalse(s, "ownerPhoneRegistrationEnabled")) {
      errors["ownerSelfRegistrationEnabled"] =
          "开启自助注册时，账号密码或手机号注册必须至少启用一种";
    }
  } else if (code == "PAYMENT_SETTLEMENT") {
    const auto autoIt = s.find("withdrawalAutoApprovalThresholdMinor");
    const auto dualIt = s.find("dualApprovalThresholdMinor");
    // Both thresholds must be valid money texts before they are compared. Equal thresholds also
    // fail, and the error is set on both fields.
    if (autoIt != s.end() && dualIt != s.end() && isMoneyText(*autoIt) && isMoneyText(*dualIt) &&
        compareMoney(autoIt->get<std::string>(), dualIt->get<std::string>()) >= 0) {
      errors["withdrawalAutoApprovalThresholdMinor"] = "自动审批阈值必须低于双人复核阈值";
      errors["dualApprovalThresholdMinor"] = "双人复核阈值必须高于自动审批阈值";
    }
    const auto ops = s.find("dualApprovalOperations");
    if (ops != s.end() && ops->is_array()) {
      // If any of the four is missing, the error is set once. Extra operations are allowed.
      for (const char* required : {"WITHDRAWAL", "REFUND", "ADJUSTMENT", "FUND_TRANSFER"}) {
        if (std::find(ops->begin(), ops->end(), Json(required)) == ops->end()) {
          errors["dualApprovalOperations"] = "提现、退款、调账和资金划转必须全部纳入双人复核";
          break;
        }
      }
    }
  } else if (code == "ORDER_FULFILLMENT") {
    const auto hours = number(s, "ownerAcceptanceTimeoutHours");
    const auto reminders = s.find("ownerAcceptanceReminderMinutesBefore");
    if (hours && reminders != s.end() && reminders->is_array()) {
      for (const auto& m : *reminders) {
        // Hours become minutes: with a 24-hour timeout, any reminder of 1440 minutes or more
        // fails.
        if (m.is_number() && m.get<double>() >= *hours * 60) {
          errors["ownerAcceptanceReminderMinutesBefore"] = "所有提醒节点都必须早于老板验收超时";
          break;
        }
      }
    }
    reminderBefore(s, errors, "pendingPaymentReminderMinutesBefore",
                   "pendingPaymentTimeoutMinutes");
    reminderBefore(s, errors, "serviceProviderChangeReminderMinutesBefore",
                   "serviceProviderChangeRequestHours", 60);
    reminderBefore(s, errors, "quoteReminderMinutesBefore", "quoteExpiryMinutes");
    reminderBefore(s, errors, "platformReviewReminderMinutesBefore",
                   "platformReviewTimeoutMinutes");
    const auto points = s.find("progressOverdueReminderMinutes");
    if (points != s.end() && points->is_array()) {
      // Each number must exceed the one before it. A non-number only breaks the comparisons it
      // takes part in, so [10, "x", 5] passes.
      for (std::size_t i = 1; i < points->size(); ++i) {
        const auto& a = (*points)[i - 1];
        const auto& b = (*points)[i];
        if (a.is_number() && b.is_number() && !(b.get<double>() > a.get<double>())) {
          errors["progressOverdueReminderMinutes"] = "提醒节点必须严格递增";
          break;
        }
      }
    }
  } else if (code == "SERVICE_PROVIDER_REVIEW") {
    if (isTrue(s, "growthAutoLevelEnabled") && isTrue(s, "serviceProviderLevelManualOnly")) {
      errors["growthAutoLevelEnabled"] = "自动升降级与仅人工维护等级不能同时启用";
    }
    const auto rows = s.find("levelThresholds");
    if (rows != s.end() && rows->is_array()) {
      static const std::array<const char*, 5> kLevels = {"BRONZE", "SILVER", "GOLD", "PLATINUM",
                                                         "DIAMOND"};
      // Exactly five rows are required, in order from BRONZE to DIAMOND. A wrong count sets ok to
      // false, so the loop breaks on its first row.
      bool ok = rows->size() == kLevels.size();
      // The last number seen, when the row before had one.
      double previous = 0;
      bool hasPrevious = false;
      for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto& row = (*rows)[i];
        const bool object = row.is_object();
        if (!ok || !object || !row.contains("level") || row.at("level") != kLevels[i]) {
          ok = false;
          break;
        }
        const auto it = row.find("minPoints");
        if (it == row.end() || !it->is_number()) {
          // A row without a numeric minPoints resets the chain, so the next row is not compared
          // across the gap: 0, missing, 50 passes.
          hasPrevious = false;
          continue;
        }
        const auto p = it->get<double>();
        // The first level must start at exactly 0, and each compared step must rise strictly.
        if ((i == 0 && p != 0) || (hasPrevious && !(p > previous))) {
          ok = false;
          break;
        }
        previous = p;
        hasPrevious = true;
      }
      if (!ok) {
        errors["levelThresholds"] =
            "等级必须按青铜、白银、黄金、铂金、钻石排列，从 0 分开始且严格递增";
      }
    }
  } else if (code == "FILE_NOTIFICATION") {
    const auto minimum = number(s, "completionMinimumImages");
    const auto maximum = number(s, "maxImagesPerRecord");
    // An equal minimum and maximum are allowed.
    if (minimum && maximum && *minimum > *maximum) {
      errors["completionMinimumImages"] = "完工最低图片数不能超过单条记录最大图片数";
    }
  } else if (code == "OPERATIONS_GOVERNANCE") {
    const auto payment = number(s, "paymentOutboxMaximumAttempts");
    const auto plain = number(s, "outboxMaximumAttempts");
    // The payment limit may equal the plain outbox limit but must not fall below it.
    if (payment && plain && *payment < *plain) {
      errors["paymentOutboxMaximumAttempts"] = "支付 Outbox 最大尝试次数不能少于普通 Outbox";
    }
  }
}

}  // namespace

std::optional<std::string> validateField(const Json& value, const Json& rule) {
  const auto type = rule.at("type").get<std::string>();
  if (type == "integer-array") {
    // Uniqueness is checked only after the count and every item's range have passed.
    if (auto m = countMessage(value, rule, "项")) return m;
    const auto itemMin = rule.at("itemMin").get<std::int64_t>();
    const auto itemMax = rule.at("itemMax").get<std::int64_t>();
    for (const auto& item : value) {
      if (!isWhole(item) || item.get<std::int64_t>() < itemMin ||
          item.get<std::int64_t>() > itemMax) {
        return "每项必须是 " + std::to_string(itemMin) + "-" + std::to_string(itemMax) + " 的整数";
      }
    }
    if (rule.value("unique", false) && hasRepeats(value.get<std::vector<Json>>())) {
      return "不能包含重复值";
    }
    return std::nullopt;
  }
  if (type == "string-array") {
    const auto max = rule.at("max").get<std::size_t>();
    const bool wellFormed = value.is_array() && value.size() <= max &&
                            std::all_of(value.begin(), value.end(), [](const Json& item) {
                              return item.is_string() && !trim(item.get<std::string>()).empty();
                            });
    if (!wellFormed) return "最多配置 " + std::to_string(max) + " 个非空文本项";
    // String arrays always reject repeats and need no unique flag in the rule.
    if (hasRepeats(value.get<std::vector<Json>>())) return "不能包含重复值";
    if (rule.contains("values")) {
      const auto& allowed = rule.at("values");
      for (const auto& item : value) {
        if (std::find(allowed.begin(), allowed.end(), item) == allowed.end()) {
          return "包含后端不允许的选项";
        }
      }
    }
    return std::nullopt;
  }
  if (type == "object-array") {
    if (auto m = countMessage(value, rule, "行")) return m;
    if (rule.contains("uniqueBy")) {
      const auto by = rule.at("uniqueBy").get<std::string>();
      std::vector<Json> keys;
      for (const auto& row : value) {
        // A row without the field counts as undefined, which JSON text leaves out.
        if (row.is_object()) keys.push_back(row.contains(by) ? row.at(by) : Json("\x01missing"));
      }
      if (hasRepeats(keys)) return by + " 不能重复";
    }
    std::size_t n = 0;
    for (const auto& row : value) {
      ++n;
      // Rows are numbered from 1 in messages. The first failing row or column ends the check.
      if (!row.is_object()) return "第 " + std::to_string(n) + " 行格式不正确";
      for (const auto& [name, subRule] : rule.at("fields").items()) {
        const auto it = row.find(name);
        const Json missing;  // undefined fails every sub-field rule, as null does
        if (auto m = scalarMessage(it == row.end() ? missing : *it, subRule)) {
          return "第 " + std::to_string(n) + " 行 " + name + "：" + *m;
        }
      }
    }
    return std::nullopt;
  }
  return scalarMessage(value, rule);
}

std::map<std::string, std::string> validateDomain(const Domain& domain, const Json& settings) {
  Errors errors;
  for (const auto& field : domain.fields) {
    const auto it = settings.find(field.key);
    // An absent key is validated as null, so a field can only be dropped from the settings if its
    // rule accepts null, as a nullable string does.
    const Json missing;
    if (auto m = validateField(it == settings.end() ? missing : *it, field.rule)) {
      errors[field.key] = *m;
    }
  }
  // Cross-field rules run even when field errors exist, and they can overwrite an existing message
  // for the same key.
  crossFieldRules(domain.code, settings, errors);
  return errors;
}

}  // namespace krov::devapi::configuration
