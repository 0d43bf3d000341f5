/*
 * Checks the configuration rules from several sides. Shared cases must fail on the same keys in
 * the console and here. Every catalogue seed must pass its own domain's rules. Single-field
 * messages must follow the rule order. Permission codes must have the lower-case hyphenated form.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "configuration/catalogue.h"
#include "configuration/rules.h"

namespace krov::devapi::configuration {
namespace {

Json loadCases() {
  // KROV_CONFIGURATION_CASES is a file path macro defined outside this file. at("cases") throws if
  // the file lacks that array.
  std::ifstream in(KROV_CONFIGURATION_CASES);
  return Json::parse(in).at("cases");
}

// The console runs the same cases through its own rules: both must find the same failing keys.
TEST(ConfigurationRules, SharedCasesFailOnTheSameKeys) {
  const auto cases = loadCases();
  // Guards against a loaded file that has almost no cases and so would pass trivially.
  ASSERT_GT(cases.size(), 30u);
  for (const auto& c : cases) {
    const auto* domain = findDomain(c.at("domain").get<std::string>());
    ASSERT_NE(domain, nullptr) << c.at("name");
    auto settings = domain->seedSettings();
    // Each case starts from valid seeds and overlays only its changes. Any failing key therefore
    // comes from those changes or from a cross-field rule.
    for (const auto& [key, value] : c.at("changes").items()) settings[key] = value;
    std::vector<std::string> failing;
    // validateDomain returns a std::map, and nlohmann objects iterate in key order by default.
    // Both lists are therefore sorted and can be compared directly.
    for (const auto& [key, message] : validateDomain(*domain, settings)) failing.push_back(key);
    std::vector<std::string> expected;
    for (const auto& [key, message] : c.at("failing").items()) expected.push_back(key);
    EXPECT_EQ(failing, expected) << c.at("name").get<std::string>();
  }
}

TEST(ConfigurationRules, EverySeedIsValid) {
  ASSERT_EQ(domains().size(), 11u);
  for (const auto& domain : domains()) {
    EXPECT_TRUE(validateDomain(domain, domain.seedSettings()).empty()) << domain.code;
  }
}

TEST(ConfigurationRules, FieldMessagesFollowTheRuleOrder) {
  const Json money = {{"type", "money"}, {"min", "1"}, {"max", "10"}};
  const Json text = {
      {"type", "string"}, {"min", 1}, {"max", 5}, {"nullable", false}, {"pattern", "^\\d+$"}};
  const Json decimal = {{"type", "decimal"}, {"min", 1}, {"max", 5}, {"precision", 2}};
  // Each row holds a value, a rule and the expected first message (none means it passes). "00"
  // fails the money format before the range is checked. A value far past 64-bit range passes a
  // money rule that has no max. 2.255 fails a precision of 2, while 3 passes.
  const std::vector<std::tuple<Json, Json, std::optional<std::string>>> table = {
      {"0", {{"type", "money"}, {"min", "0"}}, std::nullopt},
      {"00", money, "请输入非负整数分，不要输入小数点"},
      {"11", money, "金额范围为 1-10 分"},
      {"99999999999999999999", {{"type", "money"}, {"min", "0"}}, std::nullopt},
      {" 12 ", text, std::nullopt},
      {"123456", text, "文本长度必须为 1-5 个字符"},
      {"1a", text, "文本格式不符合后端规则"},
      {2.25, decimal, std::nullopt},
      {2.255, decimal, "请输入 1-5，最多 2 位小数"},
      {3, decimal, std::nullopt},
  };
  for (const auto& [value, rule, message] : table) {
    EXPECT_EQ(validateField(value, rule), message) << value.dump() << " " << rule.dump();
  }
}

TEST(ConfigurationCatalogue, PermissionCodesUseLowerCaseWithHyphens) {
  EXPECT_EQ(permissionCode("PAYMENT_SETTLEMENT", "manage"),
            "configuration.payment-settlement.manage");
}

}  // namespace
}  // namespace krov::devapi::configuration
