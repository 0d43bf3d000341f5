#include "remembered_login/remembered_record.h"

#include <gtest/gtest.h>

#include <string>

namespace krov::remembered {
namespace {

TEST(RememberedRecord, EncodesTheVersionOneLayout) {
  EXPECT_EQ(encodeRecord(1765000000123, "pa\nss"),
            "KROV_REMEMBERED_LOGIN\n1\n1765000000123\npa\nss");
}

TEST(RememberedRecord, RoundTripsPasswordsExactly) {
  const std::string passwords[] = {"p", " spaced ", "line\nfeeds\n\n", std::string("nul\0in", 6)};
  for (const std::string& password : passwords) {
    const auto decoded = decodeRecord(encodeRecord(42, password));
    ASSERT_TRUE(std::holds_alternative<ValidRecord>(decoded)) << password;
    EXPECT_EQ(std::get<ValidRecord>(decoded).password, password);
    EXPECT_EQ(std::get<ValidRecord>(decoded).savedAtMs, 42u);
  }
}

TEST(RememberedRecord, ClassifiesStoredSecrets) {
  enum Kind { kValid, kUnsupported, kUnreadable };
  struct Case {
    std::string secret;
    Kind kind;
  };
  const Case cases[] = {
      {"KROV_REMEMBERED_LOGIN\n1\n10\npw", kValid},
      {"KROV_REMEMBERED_LOGIN\n+1\n+10\npw", kValid},
      {"KROV_REMEMBERED_LOGIN\n001\n18446744073709551615\npw", kValid},
      {"KROV_REMEMBERED_LOGIN\n2\n10\npw", kUnsupported},
      {"KROV_REMEMBERED_LOGIN\n2", kUnsupported},
      {"KROV_REMEMBERED_LOGIN\n255\n", kUnsupported},
      {"KROV_REMEMBERED_LOGIN\n256\n10\npw", kUnreadable},  // not an 8-bit number
      {"KROV_REMEMBERED_LOGIN\n-1\n10\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGIN\n 1\n10\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGIN\n\n10\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGIN\n1\n10\n", kUnreadable},  // empty password
      {"KROV_REMEMBERED_LOGIN\n1\n10", kUnreadable},    // password line missing
      {"KROV_REMEMBERED_LOGIN\n1", kUnreadable},
      {"KROV_REMEMBERED_LOGIN\n1\n18446744073709551616\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGIN\n1\n1e3\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGIN\r\n1\n10\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGINX\n1\n10\npw", kUnreadable},
      {"KROV_REMEMBERED_LOGIN", kUnreadable},
      {"admin@krov.local\nsecret", kUnreadable},
      {"", kUnreadable},
  };
  for (const Case& c : cases) {
    const auto decoded = decodeRecord(c.secret);
    EXPECT_EQ(static_cast<int>(decoded.index()), static_cast<int>(c.kind)) << c.secret;
  }
}

TEST(RememberedRecord, ValidityWindowIsSevenDaysFromTheSave) {
  EXPECT_TRUE(withinValidity(1000, 1000));
  EXPECT_TRUE(withinValidity(1000, 1000 + 604799999));
  EXPECT_FALSE(withinValidity(1000, 1000 + 604800000));
  EXPECT_FALSE(withinValidity(1000, 999));  // clock set back
}

}  // namespace
}  // namespace krov::remembered
