#pragma once
// Rules of the product catalog that both its lists and its commands follow.
#include <cstdint>
#include <optional>
#include <string>

#include "http/api_failure.h"

namespace krov::devapi::catalog {

// Games and service types: a lower-case letter, then 1-49 of a-z, 0-9 and "-".
bool validCatalogCode(const std::string& code);
// Packages: an upper-case letter, then 1-49 of A-Z, 0-9, "_" and "-".
bool validPackageCode(const std::string& code);
// Attribute nodes: a lower-case letter, then up to 79 of a-z, 0-9, "_" and "-".
bool validAttributeCode(const std::string& code);

bool validStatus(const std::string& status);

// A status change must flip the status the caller saw.
std::optional<ApiFailure> statusChangeRefusal(const std::string& current, const std::string& to);

// A game opens to customers only when it, or a node of its tree, offers an enabled service type.
std::optional<ApiFailure> gameEnableRefusal(const std::string& to, std::int64_t enabledTypes);

// Records that orders refer to cannot go: the orders would drop out of every list.
std::optional<ApiFailure> referencedByOrdersRefusal(const char* code, const char* what,
                                                    std::int64_t orderCount);

}  // namespace krov::devapi::catalog
