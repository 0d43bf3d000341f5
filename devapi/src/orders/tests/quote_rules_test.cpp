/*
 * Table-driven tests for the quote order rules. Each case pairs a rule function with a fixed order
 * state and the refusal code it should produce, where an empty code means the order is allowed. A
 * single parameterized test runs every case, so a new row in the Values list is enough to cover
 * another state or rule. Rules that need extra input are first wrapped into the single-argument
 * Rule signature.
 */
#include <gtest/gtest.h>

#include "orders/quote_rules.h"

namespace krov::devapi::orders {
namespace {

using Rule = std::optional<ApiFailure> (*)(const QuoteOrderState&);

// restoreRefusal takes a second argument. These three wrappers fix it to "EXPIRED", "ACTIVE" or
// nullopt so each fits the Rule pointer type used in the table.
std::optional<ApiFailure> restoreExpired(const QuoteOrderState& o) {
  return restoreRefusal(o, std::string("EXPIRED"));
}
std::optional<ApiFailure> restoreActive(const QuoteOrderState& o) {
  return restoreRefusal(o, std::string("ACTIVE"));
}
std::optional<ApiFailure> restoreForeign(const QuoteOrderState& o) {
  return restoreRefusal(o, std::nullopt);
}

// One table row. Its name becomes the gtest case name, so it must be unique and use only letters,
// digits or underscores.
struct QuoteRuleCase {
  const char* name;
  Rule rule;
  QuoteOrderState order;
  const char* refusedWith;  // "" when allowed
};

class QuoteRuleTest : public ::testing::TestWithParam<QuoteRuleCase> {};

TEST_P(QuoteRuleTest, AllowsOrRefusesWithItsCode) {
  const auto& c = GetParam();
  const auto refusal = c.rule(c.order);
  // An empty refusedWith means the rule must return nullopt. The streamed code is evaluated only
  // when that expectation fails, so refusal is always set whenever it is read.
  if (std::string(c.refusedWith).empty()) {
    EXPECT_FALSE(refusal) << refusal->code();
  } else {
    // ASSERT ends the test here if no refusal came back, because the next lines dereference it.
    // Every refused case in the table also expects HTTP status 422.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), c.refusedWith);
    EXPECT_EQ(refusal->status(), 422);
  }
}

// Fixed order states shared by the cases. kWaiting and kWaitingAfterExpiry differ only in the last
// flag, and that alone turns ReplaceWithoutQuote (refused with QUOTE_NOT_FOUND) into
// ReplaceAfterExpiry (allowed).
const QuoteOrderState kWaiting{"CUSTOM", "PENDING_QUOTE", std::nullopt, false};
const QuoteOrderState kWaitingAfterExpiry{"CUSTOM", "PENDING_QUOTE", std::nullopt, true};
const QuoteOrderState kOffered{"CUSTOM", "PENDING_OWNER_CONFIRMATION", "ACTIVE", true};
const QuoteOrderState kAccepted{"CUSTOM", "PENDING_PAYMENT", "ACCEPTED", true};
const QuoteOrderState kStandard{"STANDARD", "PENDING_QUOTE", std::nullopt, false};
const QuoteOrderState kClosed{"CUSTOM", "CLOSED", std::nullopt, true};

INSTANTIATE_TEST_SUITE_P(
    Quotes, QuoteRuleTest,
    ::testing::Values(
        QuoteRuleCase{"SubmitFirst", submitRefusal, kWaiting, ""},
        QuoteRuleCase{"SubmitAfterExpiry", submitRefusal, kWaitingAfterExpiry, ""},
        QuoteRuleCase{"SubmitWhileOffered", submitRefusal, kOffered, "QUOTE_ORDER_STATUS_INVALID"},
        QuoteRuleCase{"SubmitStandard", submitRefusal, kStandard, "QUOTE_ORDER_NOT_CUSTOM"},
        QuoteRuleCase{"ReplaceOffered", replaceRefusal, kOffered, ""},
        QuoteRuleCase{"ReplaceAfterExpiry", replaceRefusal, kWaitingAfterExpiry, ""},
        QuoteRuleCase{"ReplaceWithoutQuote", replaceRefusal, kWaiting, "QUOTE_NOT_FOUND"},
        QuoteRuleCase{"ReplaceAccepted", replaceRefusal, kAccepted, "QUOTE_ORDER_STATUS_INVALID"},
        QuoteRuleCase{"RestoreWhileOffered", restoreExpired, kOffered, ""},
        QuoteRuleCase{"RestoreWhileWaiting", restoreExpired, kWaitingAfterExpiry, ""},
        QuoteRuleCase{"RestoreCurrent", restoreActive, kOffered, "QUOTE_NOT_RESTORABLE"},
        QuoteRuleCase{"RestoreOtherOrders", restoreForeign, kOffered, "QUOTE_NOT_RESTORABLE"},
        QuoteRuleCase{"RestoreAccepted", restoreExpired, kAccepted, "QUOTE_ORDER_STATUS_INVALID"},
        QuoteRuleCase{"RestoreClosed", restoreExpired, kClosed, "QUOTE_ORDER_STATUS_INVALID"},
        QuoteRuleCase{"CancelWaiting", cancelRefusal, kWaiting, ""},
        QuoteRuleCase{"CancelOffered", cancelRefusal, kOffered, ""},
        QuoteRuleCase{"CancelAccepted", cancelRefusal, kAccepted, "QUOTE_ORDER_STATUS_INVALID"},
        QuoteRuleCase{"OwnerConfirmsOffered", ownerConfirmRefusal, kOffered, ""},
        QuoteRuleCase{"OwnerConfirmsNothing", ownerConfirmRefusal, kWaitingAfterExpiry,
                      "QUOTE_ORDER_STATUS_INVALID"},
        QuoteRuleCase{"OwnerPaysAccepted", ownerPayRefusal, kAccepted, ""},
        QuoteRuleCase{"OwnerPaysOffered", ownerPayRefusal, kOffered, "QUOTE_ORDER_STATUS_INVALID"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace krov::devapi::orders
