#pragma once
#include <string>
#include <string_view>

namespace krov::devapi::orders {

// A real PNG picture (RGB, deflated with zlib) of the given size; `variant` picks its colours.
std::string makePng(int width, int height, int variant);

// A short VP8/WebM clip (320×180, 3 s) shipped with the server as progress-video evidence.
std::string_view progressClipWebm();
inline constexpr int kProgressClipWidth = 320;
inline constexpr int kProgressClipHeight = 180;

}  // namespace krov::devapi::orders
