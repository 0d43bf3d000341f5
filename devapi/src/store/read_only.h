#pragma once
#include <string>

#include "core/json.h"

namespace krov::devapi {

// Rows of one read-only query as JSON objects keyed by column name, on a connection of its own
// that can only read (`params` binds the ? placeholders in order). For tests that look into a
// store; a statement that could write, or more than one statement, is refused.
Json readOnlyRows(const std::string& path, const std::string& sql, const Json& params);

}  // namespace krov::devapi
