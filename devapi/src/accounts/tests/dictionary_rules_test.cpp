/*
 * Checks the dictionary validators, each of which returns an optional ApiFailure that is empty
 * when the input is accepted. The cases cover codes, item values, labels, colours, audiences,
 * extra JSON data, item status changes and the code lock. Most checks go through messageOf, so one
 * EXPECT_EQ compares the exact refusal text, and an empty string means the input passed.
 */
#include <gtest/gtest.h>

#include "accounts/dictionary_rules.h"

namespace krov::devapi {
namespace {

// Turns "no failure" into an empty string, so a passing case and a refused case compare the same
// way.
std::string messageOf(const std::optional<ApiFailure>& failure) {
  return failure ? failure->message() : "";
}

TEST(DictionaryRules, CodesValuesLabelsAndColours) {
  const std::string codeText = "编码需以大写字母开头，仅含大写字母、数字和下划线，长度 2-64 位";
  // One character is refused and two pass, so two is the shortest accepted code.
  EXPECT_EQ(messageOf(dictionaryCodeProblem("A")), codeText);
  EXPECT_EQ(messageOf(dictionaryCodeProblem("AB")), "");
  // "A" plus 63 letters makes 64 characters, which is accepted; "A" plus 64 makes 65, which is
  // refused.
  EXPECT_EQ(messageOf(dictionaryCodeProblem("A" + std::string(63, 'B'))), "");
  EXPECT_EQ(messageOf(dictionaryCodeProblem("A" + std::string(64, 'B'))), codeText);
  // A leading digit or any lowercase letter is refused with the same text as a length failure.
  EXPECT_EQ(messageOf(dictionaryCodeProblem("1AB")), codeText);
  EXPECT_EQ(messageOf(dictionaryCodeProblem("Ab")), codeText);

  const std::string valueText = "字典值需以大写字母开头，仅含大写字母、数字和下划线，共 1-80 位";
  // Values accept a single letter, unlike codes; "A" plus 80 letters makes 81 characters, which is
  // refused.
  EXPECT_EQ(messageOf(itemValueProblem("A")), "");
  EXPECT_EQ(messageOf(itemValueProblem("PENDING_PAYMENT")), "");
  EXPECT_EQ(messageOf(itemValueProblem("A" + std::string(80, 'B'))), valueText);
  EXPECT_EQ(messageOf(itemValueProblem("_A")), valueText);

  const std::string labelText = "中文名称需填写 1-80 个字，并至少包含一个中文字符";
  EXPECT_EQ(messageOf(itemLabelProblem("待付款")), "");
  EXPECT_EQ(messageOf(itemLabelProblem("Pending")), labelText);
  EXPECT_EQ(messageOf(itemLabelProblem("")), labelText);
  std::string eighty;
  // Each "款" is three bytes in UTF-8, so 80 of them make 240 bytes yet pass. The limit counts
  // characters, not bytes, and the 81st character is refused.
  for (int i = 0; i < 80; ++i) eighty += "款";
  EXPECT_EQ(messageOf(itemLabelProblem(eighty)), "");
  EXPECT_EQ(messageOf(itemLabelProblem(eighty + "款")), labelText);

  EXPECT_EQ(messageOf(colorProblem("#3B82F6")), "");
  // Lowercase hex passes, while the three-digit shorthand form is refused.
  EXPECT_EQ(messageOf(colorProblem("#3b82f6")), "");
  EXPECT_EQ(messageOf(colorProblem("#FFF")), "颜色必须使用标准的 6 位十六进制色值，例如 #3B82F6");

  EXPECT_EQ(messageOf(audiencesProblem({})), "请至少选择一个可见调用面");
  EXPECT_EQ(messageOf(audiencesProblem({"ADMIN", "OWNER"})), "");
  // Duplicate or unknown audiences get the same refusal as an empty list.
  EXPECT_EQ(messageOf(audiencesProblem({"ADMIN", "ADMIN"})), "请至少选择一个可见调用面");
  EXPECT_EQ(messageOf(audiencesProblem({"ROBOTS"})), "请至少选择一个可见调用面");
}

TEST(DictionaryRules, ExtraDataIsASmallObjectWithoutScript) {
  struct Case {
    Json extra;
    std::string message;
  };
  // Arrays, null and plain strings are all refused as non-objects. The script markers are matched
  // regardless of letter case, as "JavaScript:" and "<SCRIPT>" show.
  const std::vector<Case> cases = {
      {Json::object(), ""},
      {Json{{"tone", "warm"}}, ""},
      {Json::array(), "扩展数据必须是标准的 JSON 对象"},
      {Json(nullptr), "扩展数据必须是标准的 JSON 对象"},
      {Json("text"), "扩展数据必须是标准的 JSON 对象"},
      {Json{{"href", "JavaScript:alert(1)"}}, "扩展数据包含不安全脚本内容（已拦截）"},
      {Json{{"html", "<SCRIPT>x</script>"}}, "扩展数据包含不安全脚本内容（已拦截）"},
      // {"k":"xxx…"}: 8 bytes around 4088 → 4096 accepted; one more refused.
      {Json{{"k", std::string(4088, 'x')}}, ""},
      {Json{{"k", std::string(4089, 'x')}}, "扩展数据大小为 4097 字节，不能超过 4096 字节"},
  };
  // Streaming c.extra names the failing JSON in the test output.
  for (const auto& c : cases) EXPECT_EQ(messageOf(extraProblem(c.extra)), c.message) << c.extra;
}

TEST(DictionaryRules, ItemLifeCycleAndLocks) {
  // Allowed moves are DRAFT to ENABLED and ENABLED to DISABLED and back. DRAFT to DISABLED is
  // refused, a move to the same status gets 409, and a return to DRAFT gets 400.
  EXPECT_FALSE(itemStatusRefusal("DRAFT", "ENABLED").has_value());
  EXPECT_FALSE(itemStatusRefusal("ENABLED", "DISABLED").has_value());
  EXPECT_FALSE(itemStatusRefusal("DISABLED", "ENABLED").has_value());
  EXPECT_EQ(itemStatusRefusal("DRAFT", "DISABLED")->code(), "DICTIONARY_ITEM_STATUS_INVALID");
  EXPECT_EQ(itemStatusRefusal("ENABLED", "ENABLED")->status(), 409);
  EXPECT_EQ(itemStatusRefusal("ENABLED", "DRAFT")->status(), 400);
  // lockedRefusal refuses with DICTIONARY_CODE_LOCKED when given false and returns nothing when
  // given true.
  EXPECT_EQ(lockedRefusal(false)->code(), "DICTIONARY_CODE_LOCKED");
  EXPECT_FALSE(lockedRefusal(true).has_value());
}

}  // namespace
}  // namespace krov::devapi
