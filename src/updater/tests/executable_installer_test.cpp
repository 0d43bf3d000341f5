/*
 * Tests replaceExecutable in a fresh temporary directory for each test, which is removed
 * afterwards. The tests cover replacement with the mode kept, a first install, and a failure that
 * must leave nothing behind.
 */
#include "updater/executable_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "signing_fixture.h"

namespace krov::update {
namespace {

namespace fs = std::filesystem;

class ExecutableInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "krov-installer-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern, so pattern then names the created directory.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir;
};

TEST_F(ExecutableInstallerTest, ReplacesTheFileKeepingItsModeAndLeavesNothingBehind) {
  const fs::path target = dir / "krov-admin";
  std::ofstream(target) << "old program";
  fs::permissions(target, fs::perms(0750));

  replaceExecutable(target, testing::bytesOf("new program"));
  EXPECT_EQ(read(target), "new program");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750));
  // Exactly one entry means the hidden ".krov-admin.update-..." file was renamed away, not left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ExecutableInstallerTest, NewInstallIsExecutable) {
  const fs::path target = dir / "fresh";
  replaceExecutable(target, testing::bytesOf("program"));
  // No file existed, so the 0755 default applies. fchmod is not reduced by the umask.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
}

TEST_F(ExecutableInstallerTest, FailureLeavesNoFile) {
  // The parent directory does not exist, so mkostemp already fails and no temporary file is made.
  const fs::path target = dir / "missing-dir" / "krov-admin";
  try {
    replaceExecutable(target, testing::bytesOf("new"));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("无法安装更新: "));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace krov::update
