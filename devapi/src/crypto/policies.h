#pragma once
#include <string>
#include <vector>

#include "http/operations.h"
#include "store/sqlite.h"

namespace krov::devapi {

class App;

inline constexpr const char* kAlwaysSealedOperation = "api_encryption_admin_patch_policy";
inline constexpr const char* kBootstrapOperation = "api_encryption_get_bootstrap";

// One policy per catalogue operation; adds the missing ones with their defaults.
void seedEncryptionPolicies(Database& db, const OperationTable& operations, std::int64_t nowMs);
bool encryptionRequired(Database& db, const std::string& operationId);
std::vector<std::string> requiredOperationIds(Database& db);
void registerEncryptionHandlers(App& app);

}  // namespace krov::devapi
