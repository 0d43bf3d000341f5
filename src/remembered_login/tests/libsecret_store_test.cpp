// Runs inside a private D-Bus session with an unlocked gnome-keyring (run_with_keyring.sh).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/credential_store_libsecret.h"
#include "remembered_login/remembered_login_store.h"

namespace krov {
namespace {

TEST(LibsecretCredentialStore, StoresReadsAndDeletesBinarySafeSecrets) {
  LibsecretCredentialStore store(kRememberedLoginService);
  ASSERT_NO_THROW(store.open());
  const std::string key = "http://127.0.0.1:10337\nadmin@krov.local";
  constexpr char kRecord[] = "KROV_REMEMBERED_LOGIN\n1\n5\npass\nword\0x";
  const std::string secret(kRecord, sizeof kRecord - 1);  // keeps the NUL inside

  EXPECT_FALSE(store.get(key));
  store.set(key, secret);
  EXPECT_EQ(store.get(key), secret);
  store.set(key, "replaced");
  EXPECT_EQ(store.get(key), "replaced");
  EXPECT_FALSE(store.get("http://127.0.0.1:10337\nother@krov.local"));

  EXPECT_TRUE(store.remove(key));
  EXPECT_FALSE(store.get(key));
  EXPECT_FALSE(store.remove(key));
}

TEST(LibsecretCredentialStore, EntriesOfAnotherServiceAreSeparate) {
  LibsecretCredentialStore ours(kRememberedLoginService);
  LibsecretCredentialStore theirs("com.krov.admin.other");
  ours.set("default", "ours");
  theirs.set("default", "theirs");
  EXPECT_EQ(ours.get("default"), "ours");
  EXPECT_TRUE(theirs.remove("default"));
  EXPECT_EQ(ours.get("default"), "ours");
  EXPECT_TRUE(ours.remove("default"));
}

TEST(LibsecretCredentialStore, RememberedLoginsRoundTripThroughTheKeyring) {
  std::uint64_t nowMs = 1765000000000;
  RememberedLoginStore logins(std::make_shared<LibsecretCredentialStore>(kRememberedLoginService),
                              [&] {
                                return WallClockReading{static_cast<std::int64_t>(nowMs / 1000), 0};
                              });
  const std::string api = "http://127.0.0.1:10337";
  logins.save(api, " admin@krov.local ", "KrovAdmin2026\nline two");
  const auto login = logins.read(api, "admin@krov.local");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->password, "KrovAdmin2026\nline two");

  nowMs += 604800000;
  const auto listed = logins.list(api, {"admin@krov.local"});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].expired);
  EXPECT_FALSE(LibsecretCredentialStore(kRememberedLoginService)
                   .get(api + "\nadmin@krov.local"));  // deleted on the way
}

}  // namespace
}  // namespace krov

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
