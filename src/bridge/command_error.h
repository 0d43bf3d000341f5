#pragma once

#include <stdexcept>
#include <string>

namespace krov {

// A host command failed; `what()` is the complete sentence the page receives as the rejection.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace krov
