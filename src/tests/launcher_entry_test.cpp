/*
 * Tests LauncherEntryWriter and replaceFileAtomically in a temporary tree with a user applications
 * folder and two search folders, one of which holds the installed entry. replaceActions writes the
 * user's entry only when an installed entry is found, and it writes through a temporary file
 * renamed into place. It skips the write when the content is unchanged. When writing fails it
 * throws std::system_error, keeps the old file and leaves no temporary file behind.
 */
#include "platform/linux/launcher_entry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace krov::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; if the file cannot be opened, the result is empty.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates missing parent folders first, so a test can place a user entry before the writer has
// made the folder.
void writeText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Counts the entries in a folder, which is how the tests prove no temporary file is left beside
// the entry.
std::size_t filesIn(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class LauncherEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/krov-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    user = root / "user/applications";
    system = root / "system/applications";
  }
  // The read-only test's folders get their permissions back first so that remove_all can delete
  // them. Errors go to ec instead of throwing.
  void TearDown() override {
    std::error_code ec;
    for (const auto& folder : {root, root / "user", user}) {
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
  }

  void installSystemEntry() {
    writeText(system / "com.krov.admin.desktop",
              "[Desktop Entry]\nType=Application\nName=岚澈电竞管理后台\nExec=krov-admin %U\n");
  }
  // The first search folder is never created, so the writer has to move on to the system folder to
  // find the installed entry.
  LauncherEntryWriter writer() {
    return LauncherEntryWriter(user, {root / "other/applications", system}, "/usr/bin/krov-admin");
  }
  fs::path entry() const { return user / "com.krov.admin.desktop"; }

  fs::path root, user, system;
};

TEST_F(LauncherEntryTest, WritesTheUsersEntryWhenAnEntryIsInstalled) {
  installSystemEntry();
  auto w = writer();
  w.replaceActions({"open-home", "open-quotes"});
  const auto text = readText(entry());
  EXPECT_NE(text.find("Name=岚澈电竞管理后台\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Actions=open-home;open-quotes;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=/usr/bin/krov-admin --krov-jump-list=open-quotes\n"), std::string::npos)
      << text;
  // The entry ends up with mode 0644: the owner can write, and everyone can read.
  EXPECT_EQ(fs::status(entry()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(filesIn(user), 1u) << "no temporary file is left";
}

TEST_F(LauncherEntryTest, WritesNothingWithoutAnInstalledEntry) {
  auto w = writer();
  w.replaceActions({"open-home"});
  EXPECT_FALSE(fs::exists(user));
}

TEST_F(LauncherEntryTest, ReplacesTheFileAsAWholeAndLeavesAnEqualOneAlone) {
  installSystemEntry();
  auto w = writer();
  w.replaceActions({"open-home"});
  // The inode number shows whether the file was rewritten. A rename into place gives a new inode,
  // while an untouched file keeps its old one.
  struct stat first {};
  ASSERT_EQ(::stat(entry().c_str(), &first), 0);

  w.replaceActions({"open-home"});
  struct stat same {};
  ASSERT_EQ(::stat(entry().c_str(), &same), 0);
  EXPECT_EQ(same.st_ino, first.st_ino) << "unchanged content is not rewritten";

  w.replaceActions({"open-home", "search-orders"});
  struct stat changed {};
  ASSERT_EQ(::stat(entry().c_str(), &changed), 0);
  EXPECT_NE(changed.st_ino, first.st_ino) << "a new file is renamed into place";
  EXPECT_NE(readText(entry()).find("Actions=open-home;search-orders;\n"), std::string::npos);
  EXPECT_EQ(filesIn(user), 1u);
}

// A write that fails half way (here: the file-size limit, which holds for root too) keeps the
// old file and leaves no temporary.
TEST_F(LauncherEntryTest, AFailedWriteKeepsTheOldFile) {
  writeText(entry(), "old entry\n");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that exceeding the limit makes the write fail with an error instead of
  // ending the process. Both the limit and the handler are restored afterwards.
  auto* const oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // A 4096-byte write against a 16-byte limit must throw before any rename, so the old content
  // survives.
  EXPECT_THROW(replaceFileAtomically(entry(), std::string(4096, 'x'), 0644), std::system_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(readText(entry()), "old entry\n");
  EXPECT_EQ(filesIn(user), 1u);
}

// Root writes into any folder, so as root the write runs in a child that gave up root.
TEST_F(LauncherEntryTest, AReadOnlyFolderFailsTheCommandAndKeepsTheOldFile) {
  installSystemEntry();
  writeText(entry(), "old entry\n");
  // Read and execute but no write on the user folder and its parents, so no temporary file can be
  // created there.
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  for (const auto& folder : {root, root / "user", user}) {
    fs::permissions(folder, readOnly);
  }
  const auto attempt = [this] {
    auto w = writer();
    try {
      w.replaceActions({"open-home"});
    } catch (const std::system_error&) {
      return true;
    }
    return false;
  };
  // When the effective uid is 0, the attempt runs in a forked child that first switches to gid and
  // uid 65534. The child exits 0 only if both switches succeed and the write fails. _exit ends the
  // child without running exit handlers or flushing the parent's streams.
  if (::geteuid() == 0) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool failed = ::setgid(65534) == 0 && ::setuid(65534) == 0 && attempt();
      ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should fail";
  } else {
    EXPECT_TRUE(attempt()) << "the write should fail";
  }
  EXPECT_EQ(readText(entry()), "old entry\n");
  EXPECT_EQ(filesIn(user), 1u);
}

}  // namespace
}  // namespace krov::platform
