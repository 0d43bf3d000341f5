#pragma once
// The checks an error text override must pass before it replaces a built-in text. The same
// case table (contract/error-message-cases.json) runs against the console's copy of the rules.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace krov::devapi::errors {

// The names used as "{{name}}" in a text, in order of first use, each once.
std::vector<std::string> templateVariables(const std::string& text);

// The first problem of an override text (already trimmed), or none.
std::optional<std::string> overrideProblem(const std::string& text,
                                           const std::vector<std::string>& allowed,
                                           const std::vector<std::string>& required);

// The reason of an override or reset: 5 to 3000 characters once trimmed.
std::optional<std::string> reasonProblem(const std::string& reason);

// `text` with each "{{name}}" that `values` holds replaced by that value.
std::string fillTemplate(const std::string& text, const Json& values);

}  // namespace krov::devapi::errors
