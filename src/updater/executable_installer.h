#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace krov::update {

// Replaces the file at `target` with `contents` atomically: the new file is written beside it,
// given the old file's permissions (0755 when there is none), flushed to disk and renamed over
// it, so a crash leaves either the old or the new program, never a mix. Throws
// std::runtime_error with an operator sentence on failure; the target is then untouched.
void replaceExecutable(const std::filesystem::path& target, std::span<const std::uint8_t> contents);

}  // namespace krov::update
