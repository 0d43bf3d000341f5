/*
 * Reads pixel dimensions straight from the header bytes of PNG, JPEG and WebP files without
 * decoding the image data. imagePixelSize picks a parser by declared MIME type. Each parser checks
 * that enough bytes are present before reading fixed offsets and returns nullopt for anything it
 * does not recognise. Every size found passes through one range check.
 */
#include "materials/media_probe.h"

#include <cstdint>

namespace krov::devapi::materials {
namespace {

// These readers do no bounds checking, so callers must check the length first.
std::uint32_t byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
std::uint32_t bigEndian16(std::string_view b, std::size_t i) {
  return byteAt(b, i) << 8 | byteAt(b, i + 1);
}
std::uint32_t bigEndian32(std::string_view b, std::size_t i) {
  return bigEndian16(b, i) << 16 | bigEndian16(b, i + 2);
}
std::uint32_t littleEndian16(std::string_view b, std::size_t i) {
  return byteAt(b, i) | byteAt(b, i + 1) << 8;
}
std::uint32_t littleEndian24(std::string_view b, std::size_t i) {
  return littleEndian16(b, i) | byteAt(b, i + 2) << 16;
}

std::optional<PixelSize> sized(std::uint32_t width, std::uint32_t height) {
  // Zero or more than a million on either side gives nullopt, keeping the int cast in range.
  if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000) return std::nullopt;
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<PixelSize> pngSize(std::string_view b) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  // Width and height are read big-endian from bytes 16–19 and 20–23, right after the "IHDR" tag.
  return sized(bigEndian32(b, 16), bigEndian32(b, 20));
}

std::optional<PixelSize> jpegSize(std::string_view b) {
  // Starts after the first two bytes; every marker must begin with 0xFF or parsing stops.
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (byteAt(b, i) != 0xFF) return std::nullopt;
    const auto marker = byteAt(b, i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // Markers with no length field are skipped two bytes at a time.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker's, hence i += 2 + length. For
    // example, FF E0 00 10 puts the next marker 18 bytes on.
    const auto length = bigEndian16(b, i + 2);
    if (length < 2) return std::nullopt;
    // Start-of-frame markers, except DHT (C4), JPG (C8) and DAC (CC).
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > b.size()) return std::nullopt;
      // In a frame header, length and precision come first, then height at i+5 and width at i+7.
      return sized(bigEndian16(b, i + 7), bigEndian16(b, i + 5));
    }
    if (marker == 0xDA) return std::nullopt;  // scan data before any frame header
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<PixelSize> webpSize(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const auto chunk = b.substr(12, 4);
  // VP8X stores width − 1 and height − 1 as 24-bit little-endian fields at offsets 24 and 27.
  if (chunk == "VP8X") return sized(littleEndian24(b, 24) + 1, littleEndian24(b, 27) + 1);
  if (chunk == "VP8L") {
    if (byteAt(b, 20) != 0x2F) return std::nullopt;
    const std::uint32_t bits =
        byteAt(b, 21) | byteAt(b, 22) << 8 | byteAt(b, 23) << 16 | byteAt(b, 24) << 24;
    // Width − 1 sits in bits 0–13 and height − 1 in bits 14–27 of the 32-bit value.
    return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8 ") {
    // Key frame start code, then 14-bit width and height.
    if (byteAt(b, 23) != 0x9D || byteAt(b, 24) != 0x01 || byteAt(b, 25) != 0x2A) {
      return std::nullopt;
    }
    // Masks off the top two bits of each 16-bit field, leaving 14 bits of size.
    return sized(littleEndian16(b, 26) & 0x3FFF, littleEndian16(b, 28) & 0x3FFF);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> imagePixelSize(std::string_view mime, std::string_view bytes) {
  if (mime == "image/png") return pngSize(bytes);
  if (mime == "image/jpeg") return jpegSize(bytes);
  if (mime == "image/webp") return webpSize(bytes);
  return std::nullopt;
}

}  // namespace krov::devapi::materials
