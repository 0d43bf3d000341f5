#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/api_failure.h"

namespace krov::devapi {

// A role snapshot as stored: the catalogue's available keys in catalogue order, each ".manage"
// joined by its ".read" when the catalogue has one; unknown keys and keys of a module that is not
// enabled are dropped (they cannot be granted), as the console's editor does.
std::vector<std::string> normaliseRoleSnapshot(const std::vector<std::string>& keys);

// Duty separation: the second review of money and a maker of the same money in one hand.
// Returns the refusal naming both keys, or nullopt. "*" (super administrator) is exempt.
std::optional<ApiFailure> dutyConflict(const std::set<std::string>& keys);

// Trimmed name of 2 to 80 characters, description of at most 500.
std::optional<ApiFailure> roleTextProblem(const std::string& trimmedName,
                                          const std::string& description);

// Why a role cannot be deleted (held, or not a custom role), or nullopt.
std::optional<ApiFailure> roleDeleteRefusal(const std::string& kind, std::int64_t usersCount);
bool roleEditable(const std::string& kind);
bool roleDeletable(const std::string& kind, std::int64_t usersCount);

}  // namespace krov::devapi
