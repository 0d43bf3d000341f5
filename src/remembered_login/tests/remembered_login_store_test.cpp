#include "remembered_login/remembered_login_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "remembered_login/memory_credential_store.h"

namespace krov {
namespace {

constexpr std::uint64_t kSavedAt = 1765000000000;  // 2025-12-06 05:46:40 UTC
const std::string kApi = "http://127.0.0.1:10337";
const std::string kKey = kApi + "\nadmin@krov.local";

class RememberedLoginStoreTest : public ::testing::Test {
 protected:
  RememberedLoginStoreTest()
      : memory(std::make_shared<MemoryCredentialStore>()),
        store(memory, [this] { return clock; }) {}

  void setNowMs(std::uint64_t ms) {
    clock = {static_cast<std::int64_t>(ms / 1000), static_cast<std::int64_t>(ms % 1000) * 1000000};
  }

  template <typename F>
  void expectFailure(F&& call, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "expected failure: " << text;
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  }

  std::shared_ptr<MemoryCredentialStore> memory;
  WallClockReading clock{static_cast<std::int64_t>(kSavedAt / 1000), 0};
  RememberedLoginStore store;
};

TEST_F(RememberedLoginStoreTest, SavesTheVersionOneRecordUnderTheTrimmedKey) {
  store.save(kApi + " ", "  admin@krov.local\t", "Secret 1 ");
  ASSERT_EQ(memory->entries.size(), 1u);
  EXPECT_EQ(memory->entries.at(kKey), "KROV_REMEMBERED_LOGIN\n1\n1765000000000\nSecret 1 ");

  const auto login = store.read(kApi, "admin@krov.local");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->account, "admin@krov.local");
  EXPECT_EQ(login->password, "Secret 1 ");

  const auto padded = store.read(" " + kApi, " admin@krov.local ");
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->account, "admin@krov.local");
}

TEST_F(RememberedLoginStoreTest, PasswordIsValidForSevenDaysExactly) {
  store.save(kApi, "admin@krov.local", "pw");
  setNowMs(kSavedAt + 604799999);
  EXPECT_TRUE(store.read(kApi, "admin@krov.local"));
  EXPECT_TRUE(memory->entries.contains(kKey));

  setNowMs(kSavedAt + 604800000);
  EXPECT_FALSE(store.read(kApi, "admin@krov.local"));
  EXPECT_FALSE(memory->entries.contains(kKey));
}

TEST_F(RememberedLoginStoreTest, ClockSetBackBeforeTheSaveExpiresTheEntry) {
  store.save(kApi, "admin@krov.local", "pw");
  setNowMs(kSavedAt - 1);
  EXPECT_FALSE(store.read(kApi, "admin@krov.local"));
  EXPECT_TRUE(memory->entries.empty());
}

TEST_F(RememberedLoginStoreTest, NewSaveRestartsTheWindow) {
  store.save(kApi, "admin@krov.local", "old");
  setNowMs(kSavedAt + 604799000);
  store.save(kApi, "admin@krov.local", "new");
  setNowMs(kSavedAt + 604800000 + 5000);
  const auto login = store.read(kApi, "admin@krov.local");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->password, "new");
}

TEST_F(RememberedLoginStoreTest, PasswordsWithLineFeedsSurvive) {
  store.save(kApi, "admin@krov.local", "\nfirst\nsecond\n");
  EXPECT_EQ(store.read(kApi, "admin@krov.local")->password, "\nfirst\nsecond\n");
}

TEST_F(RememberedLoginStoreTest, VersionTwoIsNeverDeletedOrOverwritten) {
  const std::string v2 = "KROV_REMEMBERED_LOGIN\n2\n1765000000000\npw";
  memory->entries[kKey] = v2;
  const std::string text = "保存的登录信息版本不受支持";
  expectFailure([&] { store.read(kApi, "admin@krov.local"); }, text);
  expectFailure([&] { store.list(kApi, {"admin@krov.local"}); }, text);
  expectFailure([&] { store.save(kApi, "admin@krov.local", "other"); }, text);
  setNowMs(kSavedAt + 2 * std::uint64_t{604800000});
  expectFailure([&] { store.read(kApi, "admin@krov.local"); }, text);
  EXPECT_EQ(memory->entries.at(kKey), v2);
}

TEST_F(RememberedLoginStoreTest, UnreadableRecordsAreDeletedOnRead) {
  for (const std::string secret :
       {"KROV_REMEMBERED_LOGIN\n1\n1765000000000", "KROV_REMEMBERED_LOGIN\n1\nsoon\npw", "junk"}) {
    memory->entries[kKey] = secret;
    const auto listed = store.list(kApi, {"admin@krov.local"});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].expired) << secret;
    EXPECT_FALSE(memory->entries.contains(kKey)) << secret;
  }
}

TEST_F(RememberedLoginStoreTest, ClearDeletesAndToleratesAMissingEntry) {
  store.save(kApi, "admin@krov.local", "pw");
  store.clear(kApi, " admin@krov.local ");
  EXPECT_TRUE(memory->entries.empty());
  EXPECT_NO_THROW(store.clear(kApi, "admin@krov.local"));
}

TEST_F(RememberedLoginStoreTest, ListKeepsDistinctTrimmedAccountsInFirstSpelling) {
  store.save(kApi, "Ops@krov.local", "pw");
  const auto listed =
      store.list(kApi, {" Ops@krov.local", "ops@KROV.local", "   ", "finance@krov.local",
                        "bad\naccount", std::string("nul\0x", 5)});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].account, "Ops@krov.local");
  EXPECT_FALSE(listed[0].expired);
  EXPECT_EQ(listed[1].account, "finance@krov.local");
  EXPECT_TRUE(listed[1].expired);
}

TEST_F(RememberedLoginStoreTest, EntriesAreSeparatePerApiAddress) {
  store.save(kApi, "admin@krov.local", "pw");
  EXPECT_FALSE(store.read("https://admin.example.test", "admin@krov.local"));
  EXPECT_TRUE(store.list("https://admin.example.test", {"admin@krov.local"})[0].expired);
}

TEST_F(RememberedLoginStoreTest, LegacyEntryMigration) {
  struct Case {
    std::string legacy;
    std::vector<std::string> accounts;
    std::vector<std::string> listed;
    bool legacyKept;
  };
  const Case cases[] = {
      {"  old@krov.local \nlegacy-password", {}, {"old@krov.local"}, false},
      {"old@krov.local", {}, {}, false},                  // no line feed: deleted, nothing migrated
      {"old@krov.local\n", {}, {}, false},                // nothing after the line feed
      {"  \npassword", {}, {}, false},                    // blank first line
      {"KROV_REMEMBERED_LOGIN\n1\n5\npw", {}, {}, true},  // a record: left alone
      {"KROV_REMEMBERED_LOGIN", {}, {}, true},
      {"old@krov.local\npw", {"a@krov.local"}, {"a@krov.local"}, true},  // only for empty lists
  };
  for (const Case& c : cases) {
    memory->entries.clear();
    memory->entries["default"] = c.legacy;
    const auto listed = store.list(kApi, c.accounts);
    std::vector<std::string> names;
    for (const auto& a : listed) {
      names.push_back(a.account);
      EXPECT_TRUE(a.expired) << c.legacy;
    }
    EXPECT_EQ(names, c.listed) << c.legacy;
    EXPECT_EQ(memory->entries.contains("default"), c.legacyKept) << c.legacy;
  }
}

TEST_F(RememberedLoginStoreTest, MigratedAccountDoesNotDuplicateAndKeepsNoPassword) {
  memory->entries["default"] = "old@krov.local\nlegacy-password";
  const auto listed = store.list(kApi, {});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].expired);
  EXPECT_FALSE(store.read(kApi, "old@krov.local"));
  EXPECT_TRUE(store.list(kApi, {}).empty());  // migrated once
}

TEST_F(RememberedLoginStoreTest, InvalidArgumentsFailBeforeTheStoreIsTouched) {
  struct Case {
    std::function<void(RememberedLoginStore&)> call;
    std::string text;
  };
  const Case cases[] = {
      {[](auto& s) { s.read(kApi, " \t"); }, "账号不能为空"},
      {[](auto& s) { s.read(" ", "admin"); }, "API 地址和账号格式无效"},
      {[](auto& s) { s.read(kApi, "ad\nmin"); }, "API 地址和账号格式无效"},
      {[](auto& s) { s.read(kApi + std::string(1, '\0'), "admin"); }, "API 地址和账号格式无效"},
      {[](auto& s) { s.save(kApi, "admin", ""); }, "API 地址、账号和密码不能为空"},
      {[](auto& s) { s.save(" ", "admin", "pw"); }, "API 地址、账号和密码不能为空"},
      {[](auto& s) { s.save(kApi, "\u3000", "pw"); }, "API 地址、账号和密码不能为空"},
      {[](auto& s) { s.save(kApi, "a\nb", "pw"); }, "API 地址和账号格式无效"},
      {[](auto& s) { s.clear(kApi, ""); }, "API 地址和账号格式无效"},
      {[](auto& s) { s.list("", {"admin"}); }, "API 地址格式无效"},
      {[](auto& s) { s.list(kApi + "\n", {"admin"}); }, "API 地址格式无效"},
  };
  for (const Case& c : cases) {
    expectFailure([&] { c.call(store); }, c.text);
  }
  EXPECT_EQ(memory->accesses, 0);
}

TEST_F(RememberedLoginStoreTest, StoreFailuresCarryTheirPrefixes) {
  memory->entries[kKey] = "junk";
  struct Case {
    MemoryCredentialStore::Failures failures;
    std::function<void(RememberedLoginStore&)> call;
    std::string text;
  };
  const Case cases[] = {
      {{.open = "no bus"},
       [](auto& s) { s.read(kApi, "admin@krov.local"); },
       "无法访问系统凭据库: no bus"},
      {{.open = "no bus"}, [](auto& s) { s.list(kApi, {}); }, "无法访问系统凭据库: no bus"},
      {{.get = "locked"},
       [](auto& s) { s.read(kApi, "admin@krov.local"); },
       "无法读取系统保存的登录信息: locked"},
      {{.get = "locked"}, [](auto& s) { s.list(kApi, {}); }, "无法读取系统保存的登录信息: locked"},
      {{.get = "locked"},
       [](auto& s) { s.save(kApi, "admin@krov.local", "pw"); },
       "无法读取系统保存的登录信息: locked"},
      {{.set = "full"},
       [](auto& s) { s.save(kApi, "admin@krov.local", "pw"); },
       "无法保存登录信息: full"},
      {{.remove = "denied"},
       [](auto& s) { s.clear(kApi, "admin@krov.local"); },
       "无法清除保存的登录信息: denied"},
      {{.remove = "denied"},
       [](auto& s) { s.read(kApi, "admin@krov.local"); },
       "无法清除保存的登录信息: denied"},
  };
  for (const Case& c : cases) {
    memory->failures = c.failures;
    expectFailure([&] { c.call(store); }, c.text);
    EXPECT_EQ(memory->entries.at(kKey), "junk");
  }
}

TEST_F(RememberedLoginStoreTest, ClockOutsideTheSupportedRangeFails) {
  store.save(kApi, "admin@krov.local", "pw");
  clock = {-1, 999000000};
  expectFailure([&] { store.read(kApi, "admin@krov.local"); }, "系统时间无效，无法读取登录信息");
  expectFailure([&] { store.save(kApi, "admin@krov.local", "pw2"); },
                "系统时间无效，无法读取登录信息");
  clock = {std::numeric_limits<std::int64_t>::max(), 0};
  expectFailure([&] { store.read(kApi, "admin@krov.local"); }, "系统时间超出支持范围");
  EXPECT_EQ(memory->entries.at(kKey), "KROV_REMEMBERED_LOGIN\n1\n1765000000000\npw");
}

TEST(WallClock, ConvertsToMillisecondsTruncating) {
  EXPECT_EQ(millisSinceEpoch({0, 0}), 0u);
  EXPECT_EQ(millisSinceEpoch({1765000000, 999999999}), 1765000000999u);
  EXPECT_EQ(millisSinceEpoch({18446744073709551, 615999999}), 18446744073709551615u);
  EXPECT_THROW(millisSinceEpoch({18446744073709551, 616000000}), CommandError);
}

}  // namespace
}  // namespace krov
