/*
 * Builds a valid PNG in memory. It fills a raw RGB scanline buffer with a diagonal gradient
 * between two palette colours and a checker panel in the middle, deflates the buffer with zlib,
 * and wraps it in the signature and the IHDR, IDAT and IEND chunks. putBig32 and chunk do the
 * framing: each chunk is its data length, then its type and data, then a CRC-32 over the type and
 * data only.
 */
#include "orders/seed_media.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace krov::devapi::orders {
namespace {

// Writes most significant byte first, the byte order PNG uses for lengths, sizes and CRCs; for
// example 320 becomes 00 00 01 40.
void putBig32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 24) & 0xff));
  out.push_back(static_cast<char>((v >> 16) & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>(v & 0xff));
}

// Reads exactly 4 bytes from type. The length counts only data, while the CRC also covers the
// type, so an empty IEND chunk comes to 12 bytes: zero length, type, CRC.
void chunk(std::string& out, const char* type, const std::string& data) {
  putBig32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  const auto crc =
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  putBig32(out, static_cast<std::uint32_t>(crc));
}

// Six base colours; variant picks from them cyclically.
constexpr std::array<std::array<int, 3>, 6> kPalette = {{{16, 185, 129},
                                                         {14, 165, 233},
                                                         {139, 92, 246},
                                                         {245, 158, 11},
                                                         {244, 63, 94},
                                                         {59, 130, 246}}};

}  // namespace

std::string makePng(int width, int height, int variant) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("empty picture");
  const auto& a = kPalette[static_cast<std::size_t>(variant) % kPalette.size()];
  // The second colour sits two places after the first, so the two always differ: variant 5 uses
  // entries 5 and 1.
  const auto& b = kPalette[static_cast<std::size_t>(variant + 2) % kPalette.size()];
  std::vector<unsigned char> raw;
  // Each row is one filter byte plus 3 bytes per pixel.
  raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    // Every scanline must start with its filter type byte.
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // Diagonal gradient with a checker panel in the middle, so a rotated or zoomed
      // preview is easy to tell apart.
      const double t = static_cast<double>(x + y) / static_cast<double>(width + height);
      // Strictly inside the middle half on both axes, alternating in 16-pixel squares; for a 64×64
      // picture, x runs from 17 to 47.
      const bool panel = x > width / 4 && x < width * 3 / 4 && y > height / 4 &&
                         y < height * 3 / 4 && ((x / 16 + y / 16) % 2 == 0);
      for (int c = 0; c < 3; ++c) {
        const double v =
            a[static_cast<std::size_t>(c)] * (1 - t) + b[static_cast<std::size_t>(c)] * t;
        // Inside the panel a channel becomes 255 - v/3 (v = 150 gives 205). Outside, v is a mix of
        // two palette values, so it stays within 0 to 255.
        raw.push_back(static_cast<unsigned char>(panel ? 255 - static_cast<int>(v) / 3 : v));
      }
    }
  }
  // compressBound gives the worst-case size, so compress2 cannot run out of room. compress2 then
  // overwrites packedSize with the real length, which the resize below keeps.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(),
                static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("png compression failed");
  }
  packed.resize(packedSize);

  // The 8-byte PNG signature, which must come before the first chunk.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  putBig32(header, static_cast<std::uint32_t>(width));
  putBig32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);
  // The whole image goes into a single IDAT chunk.
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace krov::devapi::orders
