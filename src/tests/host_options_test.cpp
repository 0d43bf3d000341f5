/*
 * Tests option parsing and the window table. parseHostOptions takes the argument list and a
 * development flag. Development-only options are filled only when that flag is true, and in a
 * release build each refused option adds one warning. Options the parser does not own, such as the
 * jump-list argument, add no warning. buildConfig returns a fixed two-window table, and
 * windowToBringForward chooses which window a second launch raises.
 */
#include "app/host_options.h"

#include <gtest/gtest.h>

#include "app/app_config.h"

namespace krov::app {
namespace {

TEST(HostOptions, ParsesFlagsAndLeavesOthers) {
  const std::vector<std::string> args{"--automation", "--data-dir=/tmp/d",
                                      "--dev-api-origin=http://127.0.0.1:2000",
                                      "--dev-trust-cert=/tmp/c.pem", "--krov-jump-list=open-home"};
  // With the development flag set, all four options parse, and the trailing --krov-jump-list
  // argument passes without a warning.
  const auto dev = parseHostOptions(args, true);
  EXPECT_TRUE(dev.automation);
  EXPECT_EQ(dev.dataDir, "/tmp/d");
  EXPECT_EQ(dev.devApiOrigin, "http://127.0.0.1:2000");
  EXPECT_EQ(dev.devTrustCert, "/tmp/c.pem");
  EXPECT_TRUE(dev.warnings.empty());

  // In a release build, both development-only options are refused with one warning each. The count
  // of two shows that --automation, --data-dir and the jump-list argument add none.
  const auto release = parseHostOptions(args, false);
  EXPECT_EQ(release.devApiOrigin, std::nullopt);
  EXPECT_EQ(release.devTrustCert, std::nullopt);
  EXPECT_EQ(release.warnings.size(), 2u);

  // A javascript: origin is refused even in a development build.
  const std::vector<std::string> bad{"--dev-api-origin=javascript:alert(1)"};
  EXPECT_EQ(parseHostOptions(bad, true).devApiOrigin, std::nullopt);
}

TEST(HostOptions, UpdaterAndSingleInstanceFlagsOnlyInDevelopmentBuilds) {
  const std::vector<std::string> args{
      "--dev-update-manifest=http://127.0.0.1:9/latest.json",
      "--dev-update-pubkey=UldLZXk=", "--dev-update-install-path=/tmp/u/krov-admin",
      "--dev-single-instance"};
  const auto dev = parseHostOptions(args, true);
  EXPECT_EQ(dev.devUpdateManifest, "http://127.0.0.1:9/latest.json");
  EXPECT_EQ(dev.devUpdatePubkey, "UldLZXk=");
  EXPECT_EQ(dev.devUpdateInstallPath, "/tmp/u/krov-admin");
  EXPECT_TRUE(dev.devSingleInstance);
  EXPECT_TRUE(dev.warnings.empty());

  // The four development-only options give four warnings here, one each.
  const auto release = parseHostOptions(args, false);
  EXPECT_EQ(release.devUpdateManifest, std::nullopt);
  EXPECT_EQ(release.devUpdatePubkey, std::nullopt);
  EXPECT_EQ(release.devUpdateInstallPath, std::nullopt);
  EXPECT_FALSE(release.devSingleInstance);
  EXPECT_EQ(release.warnings.size(), 4u);

  // A file: manifest URL and a relative install path are each refused with one warning, even with
  // the development flag on.
  const std::vector<std::string> bad{"--dev-update-manifest=file:///etc/passwd",
                                     "--dev-update-install-path=relative/krov-admin"};
  const auto refused = parseHostOptions(bad, true);
  EXPECT_EQ(refused.devUpdateManifest, std::nullopt);
  EXPECT_EQ(refused.devUpdateInstallPath, std::nullopt);
  EXPECT_EQ(refused.warnings.size(), 2u);
}

// The order matters: the login window is index 0 and main is index 1. Only login has a maximum
// size.
TEST(WindowTable, SignInFirstVisibleFixedSizeMainHiddenWithMinimum) {
  const AppConfig config = buildConfig();
  ASSERT_EQ(config.windows.size(), 2u);
  const auto& login = config.windows[0];
  const auto& main = config.windows[1];
  EXPECT_EQ(login.label, "login");
  EXPECT_EQ(login.startPage, "index.html#/login");
  EXPECT_TRUE(login.visible && login.focused && !login.resizable && !login.maximizable);
  EXPECT_EQ(login.maxSize->width, 440);
  EXPECT_EQ(login.minSize.height, 616);
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.startPage, "index.html#/home");
  EXPECT_FALSE(main.visible);
  EXPECT_EQ(main.minSize.width, 960);
  EXPECT_EQ(main.minSize.height, 640);
  EXPECT_FALSE(main.maxSize.has_value());
  EXPECT_EQ(config.appOrigin, "krov://app");
}

// Each WindowPresence is two booleans. The table shows the rule: main is chosen when its second
// flag is set; otherwise login is chosen when its first flag is set; otherwise nothing is chosen.
TEST(SecondLaunch, ChoosesTheWindowToBringForward) {
  struct Case {
    WindowPresence main, login;
    std::optional<std::string_view> chosen;
  };
  const Case cases[] = {
      {{true, false}, {true, true}, "login"},  {{true, true}, {true, true}, "main"},
      {{true, false}, {true, false}, "login"}, {{false, false}, {true, false}, "login"},
      {{true, true}, {false, false}, "main"},  {{true, false}, {false, false}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(windowToBringForward(c.main, c.login), c.chosen);
}

}  // namespace
}  // namespace krov::app
