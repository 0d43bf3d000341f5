#pragma once
// Reads the picture size from the header of an image file.
#include <optional>
#include <string_view>

namespace krov::devapi::materials {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Width and height of a PNG, JPEG or WebP image; nullopt when the header cannot be read.
std::optional<PixelSize> imagePixelSize(std::string_view mime, std::string_view bytes);

}  // namespace krov::devapi::materials
