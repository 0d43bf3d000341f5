#pragma once
#include <optional>
#include <string>

namespace krov::devapi {

// argon2id (libsodium) with t=2 and 19 MiB: the commonly recommended interactive setting.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
// nullopt when acceptable, else the Chinese reason.
std::optional<std::string> passwordProblem(const std::string& password);

}  // namespace krov::devapi
