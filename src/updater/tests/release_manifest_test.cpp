/*
 * Tests parseManifest and compareVersions through tables. The manifest tests check platform
 * selection, defaults for optional fields, and rejection of malformed input. The version tests
 * check precedence in both numeric and pre-release parts and the refusal of invalid version
 * strings.
 */
#include "updater/release_manifest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace krov::update {
namespace {

// Two platforms are present, so the url and signature must come from the requested one.
TEST(ReleaseManifest, ReadsThePlatformPackage) {
  const Release r = parseManifest(R"({
    "version": "0.3.0", "notes": "修复若干问题", "pubDate": "2026-12-20T08:00:00Z",
    "platforms": {
      "windows-x86_64": {"url": "https://r/k.msi", "signature": "w"},
      "linux-x86_64": {"url": "https://r/krov-admin", "signature": "c2ln"}
    }})",
                                  "linux-x86_64");
  EXPECT_EQ(r.version, "0.3.0");
  EXPECT_EQ(r.notes, "修复若干问题");
  EXPECT_EQ(r.pubDate, "2026-12-20T08:00:00Z");
  EXPECT_EQ(r.url, "https://r/krov-admin");
  EXPECT_EQ(r.signature, "c2ln");

  const Release bare = parseManifest(
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://r/a","signature":"s"}}})",
      "linux-x86_64");
  // Absent notes stay an empty string, while an absent pubDate stays nullopt.
  EXPECT_EQ(bare.notes, "");
  EXPECT_FALSE(bare.pubDate);
}

TEST(ReleaseManifest, RefusesMalformedManifests) {
  // Each text fails a different check. The checks are: JSON parsing, the object test, a missing or
  // non-semver version, a non-string notes, a missing signature, an empty url, and a missing
  // platforms object.
  const char* cases[] = {
      "",
      "[]",
      "{not json",
      R"({"platforms":{"linux-x86_64":{"url":"https://r/a","signature":"s"}}})",
      R"({"version":"latest","platforms":{"linux-x86_64":{"url":"https://r/a","signature":"s"}}})",
      R"({"version":"1.0.0","notes":5,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://r/a"}}})",
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"","signature":"s"}}})",
      R"({"version":"1.0.0"})",
  };
  for (const char* json : cases) {
    EXPECT_THROW(parseManifest(json, "linux-x86_64"), std::runtime_error) << json;
  }
  try {
    // The platform entry is absent, so the specific no-package message is expected, not the
    // generic one.
    parseManifest(R"({"version":"1.0.0","platforms":{"darwin-aarch64":{}}})", "linux-x86_64");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "更新清单中没有适用于本平台的安装包");
  }
}

TEST(ReleaseManifest, ComparesSemanticVersions) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // "0.3.0-alpha" outranks "0.3.0-1" because numeric identifiers sort before text ones. "beta.2"
  // is below "beta.10" because both compare as numbers.
  const Case cases[] = {
      {"0.2.5", "0.2.4", 1},
      {"0.2.4", "0.2.4", 0},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"v0.2.5", "0.2.4", 1},
      {"0.2.4", "0.2.4+build.7", 0},
      {"0.3.0-beta.1", "0.2.4", 1},
      {"0.3.0-beta.1", "0.3.0", -1},
      {"0.3.0-beta.2", "0.3.0-beta.10", -1},
      {"0.3.0-alpha", "0.3.0-1", 1},
      {"0.3.0-rc.1", "0.3.0-rc.1.1", -1},
  };
  for (const Case& c : cases) {
    const auto order = compareVersions(c.a, c.b);
    ASSERT_TRUE(order) << c.a << " " << c.b;
    // Reduced to -1, 0 or 1, since compareVersions only fixes the sign of its result.
    EXPECT_EQ(*order < 0 ? -1 : (*order > 0 ? 1 : 0), c.expected) << c.a << " vs " << c.b;
  }
  // The bad versions cover too few and too many core parts, a leading zero, a non-numeric part,
  // and empty pre-release identifiers.
  for (const char* bad : {"", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-a..b"}) {
    EXPECT_FALSE(compareVersions(bad, "1.0.0")) << bad;
  }
}

}  // namespace
}  // namespace krov::update
