#pragma once

// The client's files, stored brotli-compressed in the program and keyed by absolute path.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krov::assets {

struct StoredAsset {
  std::string_view path;  // "/index.html", "/assets/…"
  const unsigned char* compressed;
  std::size_t compressedSize;
  std::size_t size;  // after decompression
};

// The table generated from the client build and linked into the host.
std::span<const StoredAsset> storedAssets();

struct ServedAsset {
  std::string path;  // the stored path that answered
  std::string contentType;
  std::vector<unsigned char> bytes;
};

// Content type from the file name's extension, else from the first bytes.
std::string contentTypeFor(std::string_view path, std::span<const unsigned char> head);

class AssetTable {
 public:
  explicit AssetTable(std::span<const StoredAsset> assets) : assets_(assets) {}

  // The stored path a request path resolves to: the path, then path + ".html", then
  // path + "/index.html", then "/index.html"; nullopt when even "index.html" is missing.
  std::optional<std::string_view> resolve(std::string_view requestPath) const;

  // Resolved, decompressed and typed; nullopt when nothing answers or the stored data is corrupt.
  std::optional<ServedAsset> serve(std::string_view requestPath) const;

  std::span<const StoredAsset> entries() const { return assets_; }

 private:
  const StoredAsset* find(std::string_view path) const;

  std::span<const StoredAsset> assets_;
};

std::optional<std::vector<unsigned char>> decompress(const StoredAsset& asset);

}  // namespace krov::assets
