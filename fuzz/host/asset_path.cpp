// Page requests for stored assets: any request path resolves to a stored entry or to nothing,
// and the content type is read from the path and the first bytes without reading past them.
#include <brotli/encode.h>

#include <array>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "fuzz_input.h"

namespace {

using krov::assets::StoredAsset;

// Owns the compressed sample assets. Each StoredAsset points into paths and blobs, so these
// vectors must outlive every AssetTable built from them.
struct Table {
  std::vector<std::string> paths;
  std::vector<std::vector<unsigned char>> blobs;
  std::vector<StoredAsset> assets;

  Table() {
    const std::array<std::pair<const char*, const char*>, 5> files{{
        {"/index.html", "<!doctype html><title>岚澈</title>"},
        {"/assets/app-1.js", "export {}"},
        {"/assets/app-1.css", "body{}"},
        {"/docs/index.html", "docs"},
        {"/名字 1.txt", "cjk"},
    }};
    // Reserving the full count up front keeps emplace_back from relocating earlier strings or
    // blobs that earlier StoredAsset entries already point into.
    paths.reserve(files.size());
    blobs.reserve(files.size());
    for (const auto& [path, content] : files) {
      const std::string text(content);
      // The buffer is sized to Brotli's worst case for this input plus slack. size goes in as the
      // capacity and comes back as the bytes written, then resize trims to it.
      auto& packed = blobs.emplace_back(BrotliEncoderMaxCompressedSize(text.size()) + 16);
      std::size_t size = packed.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const uint8_t*>(text.data()), &size, packed.data());
      packed.resize(size);
      paths.emplace_back(path);
      assets.push_back({paths.back(), packed.data(), packed.size(), text.size()});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace krov;
  // Built once per process and wrapped in a fresh AssetTable for each input.
  static const Table table;
  const assets::AssetTable assets(table.assets);
  const auto text = fuzz::asText(data, size);
  if (const auto stored = assets.resolve(text)) {
    bool known = false;
    for (const auto& path : table.paths) known = known || path == *stored;
    fuzz::require(known);
  }
  if (const auto served = assets.serve(text)) fuzz::require(!served->contentType.empty());
  // The input also goes straight to contentTypeFor: text before the first newline is the path and
  // the rest is the sniffed head; with no newline the whole input is the path and the head is
  // empty.
  const auto split = text.find('\n');
  const auto path = text.substr(0, split);
  const auto head = split == std::string_view::npos ? std::string_view{} : text.substr(split + 1);
  assets::contentTypeFor(path, {reinterpret_cast<const unsigned char*>(head.data()), head.size()});
  return 0;
}
