/*
 * Tests InstanceGuard, which works per directory. The first guard acquires it; a second guard in
 * the same directory does not, and forwards its LaunchRequest to the first. The first guard's
 * listen callback then receives the arguments and working directory. Because the first guard
 * answers on the GLib main context, the test spins that context while forward runs on another
 * thread.
 */
#include "platform/linux/instance_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace krov::platform {
namespace {

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, giving each test a fresh directory that TearDown
    // removes.
    char pattern[] = "/tmp/krov-guard-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
};

TEST_F(InstanceGuardTest, OneHolderAndHandOverOfArgumentsAndDirectory) {
  InstanceGuard first(dir);
  ASSERT_TRUE(first.acquired());
  std::optional<LaunchRequest> received;
  first.listen([&](LaunchRequest r) { received = std::move(r); });

  InstanceGuard second(dir);
  EXPECT_FALSE(second.acquired());
  const LaunchRequest sent{{"krov-admin", "--krov-jump-list=open-quotes", "名字"}, "/home/操作员"};
  auto handed = std::async(std::launch::async, [&] { return second.forward(sent); });
  // The primary answers from its main loop.
  while (handed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_TRUE(handed.get());
  while (!received) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(received->args, sent.args);
  EXPECT_EQ(received->cwd, sent.cwd);
  // Only the owner may read or write the socket file; every other permission bit must be clear.
  EXPECT_EQ(
      std::filesystem::status(dir / "instance.sock").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(InstanceGuardTest, LockIsFreedWithItsHolder) {
  { InstanceGuard first(dir); }
  // The first guard is destroyed at the end of its block, so a new guard in the same directory
  // acquires again.
  InstanceGuard next(dir);
  EXPECT_TRUE(next.acquired());
}

}  // namespace
}  // namespace krov::platform
