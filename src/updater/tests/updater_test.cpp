/*
 * Runs the Updater end to end against a loopback HTTP server. Each test writes an "old program"
 * install target and publishes a manifest with a chosen version and signature. It then calls
 * check() and downloadAndInstall(). The assertions cover the installed bytes, the progress events,
 * leftover files and the exact operator messages.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "loopback_http_server.h"
#include "signing_fixture.h"

namespace krov::update {
namespace {

namespace fs = std::filesystem;
using krov::testing::httpReply;
using krov::testing::LoopbackHttpServer;
using krov::testing::ReceivedRequest;
using testing::base64Of;
using testing::bytesOf;
using testing::TestKey;

// About 700 KB, so the summed Progress chunk lengths are checked on a download of real size.
const std::string kPackage = "#!/bin/sh\necho krov-admin 0.3.0\n" + std::string(700000, '#');

// Serves "/latest.json" and "/krov-admin" from a table the test fills in.
class ReleaseServer {
 public:
  // The handler takes the same mutex as put and setUnknownLength, so table changes between cases
  // do not overlap a request being answered.
  ReleaseServer()
      : server_([this](const ReceivedRequest& r) {
          std::lock_guard lock(mutex_);
          const auto it = files_.find(r.target);
          if (it == files_.end()) {
            return httpReply(404, "Not Found", {}, "");
          }
          if (unknownLength_) {
            // No Content-Length: the body ends when the connection closes, so the client cannot
            // know the size in advance.
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + it->second;
          }
          return httpReply(200, "OK", {}, it->second);
        }) {}

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  void put(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    files_[path] = body;
  }
  // The package url points back at this server's "/krov-admin". The signature is pasted into the
  // JSON unescaped, which is fine for base64 text.
  void publish(const std::string& version, const std::string& signature) {
    put("/latest.json", R"({"version":")" + version +
                            R"(","notes":"更稳定","pubDate":"2026-12-20T08:00:00Z",)"
                            R"("platforms":{"linux-x86_64":{"url":")" +
                            url("/krov-admin") + R"(","signature":")" + signature + "\"}}}");
  }
  void setUnknownLength(bool v) {
    std::lock_guard lock(mutex_);
    unknownLength_ = v;
  }
  std::size_t requestCount() const { return server_.requests().size(); }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  bool unknownLength_ = false;
  // Declared last, so it is built after and destroyed before mutex_ and files_, which its handler
  // uses.
  LoopbackHttpServer server_;
};

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "krov-updater-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    installed = dir / "krov-admin";
    std::ofstream(installed) << "old program";
    server.put("/krov-admin", kPackage);
  }
  void TearDown() override { fs::remove_all(dir); }

  Updater makeUpdater(const std::string& publicKey) {
    // The installed version is "0.2.4", so only a strictly higher published version counts as an
    // update.
    return Updater({server.url("/latest.json"), publicKey, "0.2.4", "linux-x86_64", installed});
  }
  std::string installedContents() const {
    std::ifstream in(installed, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no failure";
  }

  TestKey release{0x42};
  ReleaseServer server;
  fs::path dir;
  fs::path installed;
};

TEST_F(UpdaterTest, FindsDownloadsVerifiesAndInstallsANewerRelease) {
  server.publish("0.3.0", base64Of(release.sign(bytesOf(kPackage), true)));
  Updater updater = makeUpdater(release.setting());

  const auto info = updater.check();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, "0.3.0");
  EXPECT_EQ(info->notes, "更稳定");
  EXPECT_EQ(info->pubDate, "2026-12-20T08:00:00Z");

  std::vector<UpdateProgress> events;
  updater.downloadAndInstall([&](const UpdateProgress& p) { events.push_back(p); });
  EXPECT_EQ(installedContents(), kPackage);

  // At least Started, one Progress and Finished. Every event in between must be Progress, and
  // their chunk lengths must add up to the package size.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, UpdateProgress::Kind::Started);
  EXPECT_EQ(events.front().contentLength, kPackage.size());
  EXPECT_EQ(events.back().kind, UpdateProgress::Kind::Finished);
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, UpdateProgress::Kind::Progress);
    received += events[i].chunkLength;
  }
  EXPECT_EQ(received, kPackage.size());
}

TEST_F(UpdaterTest, UnknownSizeStartsWithoutLength) {
  server.publish("0.3.0", base64Of(release.sign(bytesOf(kPackage), false)));
  server.setUnknownLength(true);
  Updater updater = makeUpdater(release.setting());
  ASSERT_TRUE(updater.check());
  std::vector<UpdateProgress> events;
  updater.downloadAndInstall([&](const UpdateProgress& p) { events.push_back(p); });
  ASSERT_FALSE(events.empty());
  // Without a Content-Length, Started is expected to carry no length.
  EXPECT_FALSE(events.front().contentLength);
  EXPECT_EQ(installedContents(), kPackage);
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNoUpdate) {
  // The versions are equal, older, and a pre-release of the same version, which ranks below it.
  // None is an update, and installing afterwards must fail with the no-update message.
  for (const char* version : {"0.2.4", "0.2.3", "0.2.4-rc.1"}) {
    server.publish(version, base64Of(release.sign(bytesOf(kPackage), true)));
    Updater updater = makeUpdater(release.setting());
    EXPECT_FALSE(updater.check()) << version;
    EXPECT_EQ(failureOf([&] { updater.downloadAndInstall([](const UpdateProgress&) {}); }),
              "没有可安装的应用更新");
  }
}

TEST_F(UpdaterTest, AnUnverifiedPackageIsNeverInstalled) {
  const TestKey stranger(0x43);
  const std::string good = release.sign(bytesOf(kPackage), true);
  struct Case {
    std::string name;
    std::string signature;
    std::string served;
    std::string expected;
  };
  // The tampered case appends a shell line to the served package. The truncated case keeps only
  // 120 characters of the signature text.
  const Case cases[] = {
      {"signed by another key", base64Of(stranger.sign(bytesOf(kPackage), true)), kPackage,
       "更新包不是用本应用的发布密钥签名的"},
      {"tampered package", base64Of(good), kPackage + "rm -rf /\n",
       "更新包签名校验失败，已拒绝安装"},
      {"truncated signature", base64Of(good.substr(0, 120)), kPackage, "更新包签名格式无效"},
  };
  for (const Case& c : cases) {
    server.publish("0.3.0", c.signature);
    server.put("/krov-admin", c.served);
    Updater updater = makeUpdater(release.setting());
    ASSERT_TRUE(updater.check());
    EXPECT_EQ(failureOf([&] { updater.downloadAndInstall([](const UpdateProgress&) {}); }),
              c.expected)
        << c.name;
    EXPECT_EQ(installedContents(), "old program") << c.name;
    // One entry means no temporary file survived the refused install.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

TEST_F(UpdaterTest, CheckFailures) {
  struct Case {
    std::string name;
    UpdaterSettings settings;
    std::string expected;
  };
  // Only the first three settings are given. The plain-http address to an outside host is expected
  // to be refused, while the loopback server URLs are accepted.
  const Case cases[] = {
      {"no manifest url", {"", release.setting(), "0.2.4"}, "本版本未配置应用更新地址"},
      {"plain http elsewhere",
       {"http://releases.example.com/latest.json", release.setting(), "0.2.4"},
       "更新地址无效"},
      {"missing manifest",
       {server.url("/nothing.json"), release.setting(), "0.2.4"},
       "无法检查应用更新：服务器返回 HTTP 404"},
      {"not a manifest",
       {server.url("/krov-admin"), release.setting(), "0.2.4"},
       "更新清单格式无效"},
  };
  for (const Case& c : cases) {
    Updater updater(c.settings);
    EXPECT_EQ(failureOf([&] { updater.check(); }), c.expected) << c.name;
  }
}

TEST_F(UpdaterTest, MissingPublicKeyRefusesBeforeDownloading) {
  server.publish("0.3.0", base64Of(release.sign(bytesOf(kPackage), true)));
  Updater updater = makeUpdater("");
  ASSERT_TRUE(updater.check());
  const std::size_t before = server.requestCount();
  EXPECT_EQ(failureOf([&] { updater.downloadAndInstall([](const UpdateProgress&) {}); }),
            "本版本未配置应用更新公钥");
  // An unchanged request count shows the missing key was refused before the package was fetched.
  EXPECT_EQ(server.requestCount(), before);
  EXPECT_EQ(installedContents(), "old program");
}

}  // namespace
}  // namespace krov::update
