#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/body_fields.h"

namespace krov::devapi {

class App;

// Roles, the permission catalogue and admin accounts: super administrators only.
void registerRoleHandlers(App& app);
void registerAdminAccountHandlers(App& app);
// Dictionary administration: `dictionary.read` or `dictionary.manage` to read, manage to change.
void registerDictionaryAdministrationHandlers(App& app);

// A body field that must be an array of strings (at most `maxItems`, each at most `maxLength`).
std::vector<std::string> stringList(const BodyFields& f, const char* name, std::size_t maxItems,
                                    std::size_t maxLength);

// A body field of ids, each a string or an integer, as text.
std::vector<std::string> stringListOrNumbers(const BodyFields& f, const char* name);

}  // namespace krov::devapi
