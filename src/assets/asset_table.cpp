/*
 * Serves the embedded, Brotli-compressed page assets. resolve maps a request path to a stored path
 * through a fixed fallback chain. serve then decompresses the matching entry and labels it with a
 * content type. contentTypeFor takes the type from the file extension, or else from the leading
 * bytes.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "text/utf8.h"

namespace krov::assets {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Returns false when the span is too short for the magic at that offset, so short samples are
// never read out of range.
bool startsWith(std::span<const unsigned char> bytes, std::string_view magic,
                std::size_t offset = 0) {
  if (bytes.size() < offset + magic.size()) {
    return false;
  }
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<long>(offset),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

std::string sniff(std::span<const unsigned char> head) {
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) {
    return "image/png";
  }
  if (startsWith(head, "\xff\xd8\xff")) {
    return "image/jpeg";
  }
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
    return "image/gif";
  }
  // A RIFF container carries a four-byte size after "RIFF", so the WebP tag sits at offset 8.
  if (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)) {
    return "image/webp";
  }
  if (startsWith(head, "wOF2")) {
    return "font/woff2";
  }
  if (startsWith(head, "wOFF")) {
    return "font/woff";
  }
  if (startsWith(head, "%PDF-")) {
    return "application/pdf";
  }
  if (startsWith(head, std::string_view("\0asm", 4))) {
    return "application/wasm";
  }
  // Markup may begin after whitespace, so leading whitespace is skipped for the HTML and SVG
  // checks only.
  std::size_t i = 0;
  while (i < head.size() && std::isspace(head[i])) {
    ++i;
  }
  const auto rest = head.subspan(i);
  if (startsWith(rest, "<!doctype html") || startsWith(rest, "<!DOCTYPE html") ||
      startsWith(rest, "<html")) {
    return "text/html";
  }
  if (startsWith(rest, "<svg") || startsWith(rest, "<?xml")) {
    return "image/svg+xml";
  }
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  // A cut at the end of the sample may split a character: check all but the last three bytes.
  const auto checked = text.substr(0, text.size() > 3 ? text.size() - 3 : text.size());
  // A NUL anywhere marks the sample as binary, even when it is valid UTF-8.
  const bool binary = text.find('\0') != std::string_view::npos;
  if (!binary && text::isValidUtf8(checked)) {
    return "text/plain";
  }
  return "application/octet-stream";
}

}  // namespace

std::string contentTypeFor(std::string_view path, std::span<const unsigned char> head) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html"},       {"htm", "text/html"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},
      {"css", "text/css"},         {"json", "application/json"},
      {"map", "application/json"}, {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},    {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},
      {"avif", "image/avif"},      {"ico", "image/x-icon"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},         {"otf", "font/otf"},
      {"txt", "text/plain"},       {"wasm", "application/wasm"},
  }};
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // dot + 1 < size requires a non-empty extension: "file." falls through to sniffing, while
  // ".htaccess" yields "htaccess", which is not in the table.
  if (dot != std::string_view::npos && dot + 1 < name.size()) {
    const auto ext = lower(name.substr(dot + 1));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) {
        // An extension match adds a UTF-8 charset to text, JSON and SVG types, e.g. "/a/App.JS"
        // gives "text/javascript;charset=utf-8". A sniffed SVG gets no charset.
        return type.starts_with("text/") || type == "application/json" || type == "image/svg+xml"
                   ? std::string(type) + ";charset=utf-8"
                   : std::string(type);
      }
    }
  }
  // At most the first 512 bytes are sniffed.
  auto type = sniff(head.subspan(0, std::min<std::size_t>(head.size(), 512)));
  return type.starts_with("text/") ? type + ";charset=utf-8" : type;
}

// Returns the first entry with exactly this path, or nullptr; the pointer refers into the table's
// own entries.
const StoredAsset* AssetTable::find(std::string_view path) const {
  const auto it = std::find_if(assets_.begin(), assets_.end(),
                               [path](const StoredAsset& a) { return a.path == path; });
  return it == assets_.end() ? nullptr : &*it;
}

std::optional<std::string_view> AssetTable::resolve(std::string_view requestPath) const {
  std::string_view trimmed = requestPath;
  // Only one trailing slash is removed, and before percent-decoding. For example, "/docs/" becomes
  // "docs" and is tried as "/docs", "/docs.html", then "/docs/index.html".
  if (trimmed.ends_with('/')) {
    trimmed.remove_suffix(1);
  }
  // A malformed escape is taken literally rather than rejected: it simply won't be found.
  std::string path = text::percentDecode(trimmed).value_or(std::string(trimmed));
  while (path.starts_with('/')) {
    path.erase(0, 1);
  }
  if (path.empty()) {
    path = "index.html";
  }
  const std::string key = "/" + path;
  // "/index.html" comes last, so an unmatched path falls back to the start page when it is stored;
  // only without it does resolve return nothing.
  for (const auto& candidate :
       {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const auto* asset = find(candidate)) {
      return asset->path;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<unsigned char>> decompress(const StoredAsset& asset) {
  // The output buffer is exactly the recorded size. Decoding fails if the data needs more room,
  // and the size check refuses a shorter result.
  std::vector<unsigned char> out(asset.size);
  std::size_t outSize = out.size();
  if (BrotliDecoderDecompress(asset.compressedSize, asset.compressed, &outSize, out.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      outSize != asset.size) {
    return std::nullopt;
  }
  return out;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view requestPath) const {
  const auto path = resolve(requestPath);
  if (!path) {
    return std::nullopt;
  }
  // resolve returned the path of a stored entry, so this lookup finds that entry again.
  const StoredAsset* asset = find(*path);
  auto bytes = decompress(*asset);
  if (!bytes) {
    return std::nullopt;
  }
  // The type is judged from the stored path and the decompressed bytes, not from the request path.
  auto type = contentTypeFor(asset->path, *bytes);
  return ServedAsset{std::string(asset->path), std::move(type), std::move(*bytes)};
}

}  // namespace krov::assets
