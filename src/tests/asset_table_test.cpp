#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace krov::assets {
namespace {

// A small stored table built the way the build tool builds it.
class Fixture {
 public:
  void add(std::string path, const std::string& content) {
    paths_.push_back(std::move(path));
    auto& packed = blobs_.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 16);
    std::size_t size = packed.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                      reinterpret_cast<const uint8_t*>(content.data()), &size,
                                      packed.data()));
    packed.resize(size);
    assets_.push_back({paths_.back(), packed.data(), packed.size(), content.size()});
  }
  AssetTable table() const { return AssetTable(assets_); }
  std::vector<StoredAsset>& raw() { return assets_; }

 private:
  std::deque<std::string> paths_;
  std::deque<std::vector<unsigned char>> blobs_;
  std::vector<StoredAsset> assets_;
};

std::string text(const ServedAsset& a) { return std::string(a.bytes.begin(), a.bytes.end()); }

TEST(AssetTable, ResolvesWithFallbacks) {
  Fixture f;
  f.add("/index.html", "<!doctype html>index");
  f.add("/assets/app-1.js", "export {}");
  f.add("/about.html", "about");
  f.add("/docs/index.html", "docs");
  f.add("/名字 1.txt", "cjk");
  const auto table = f.table();
  struct Case {
    const char* request;
    const char* stored;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/%E5%90%8D%E5%AD%97%201.txt", "/名字 1.txt"},
      {"/assets/missing.js", "/index.html"},
      {"/assets/%zz.js", "/index.html"},
      {"//index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.resolve(c.request), std::optional<std::string_view>(c.stored)) << c.request;
  }
  const auto missingScript = table.serve("/assets/gone-2.js");
  ASSERT_TRUE(missingScript);
  EXPECT_EQ(text(*missingScript), "<!doctype html>index");
  EXPECT_EQ(missingScript->contentType, "text/html;charset=utf-8");
}

TEST(AssetTable, FailsWithoutIndex) {
  Fixture f;
  f.add("/assets/app.js", "x");
  EXPECT_EQ(f.table().resolve("/nothing"), std::nullopt);
  EXPECT_EQ(f.table().serve("/"), std::nullopt);
  EXPECT_TRUE(f.table().serve("/assets/app.js"));
}

TEST(AssetTable, DecompressesAndRejectsCorruptData) {
  Fixture f;
  const std::string big(100000, 'k');
  f.add("/index.html", big);
  auto served = f.table().serve("/");
  ASSERT_TRUE(served);
  EXPECT_EQ(text(*served), big);
  f.raw()[0].size = big.size() - 1;  // the stored length no longer matches
  EXPECT_EQ(f.table().serve("/"), std::nullopt);
}

TEST(ContentType, FromExtensionThenContent) {
  const std::vector<unsigned char> none;
  const std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  const std::string utf8 = "纯文本";
  const std::vector<unsigned char> textBytes(utf8.begin(), utf8.end());
  const std::vector<unsigned char> binary{0, 1, 2, 0xff};
  struct Case {
    const char* path;
    const std::vector<unsigned char>* head;
    const char* type;
  };
  const Case cases[] = {
      {"/assets/a.js", &none, "text/javascript;charset=utf-8"},
      {"/assets/a.MJS", &none, "text/javascript;charset=utf-8"},
      {"/assets/a.css", &none, "text/css;charset=utf-8"},
      {"/index.html", &none, "text/html;charset=utf-8"},
      {"/f.woff2", &none, "font/woff2"},
      {"/i.svg", &none, "image/svg+xml;charset=utf-8"},
      {"/i.webp", &none, "image/webp"},
      {"/LICENSE", &png, "image/png"},
      {"/noext", &textBytes, "text/plain;charset=utf-8"},
      {"/blob.bin", &binary, "application/octet-stream"},
      {"/dir.d/file", &binary, "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.path, *c.head), c.type) << c.path;
}

}  // namespace
}  // namespace krov::assets
