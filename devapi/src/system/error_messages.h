#pragma once
// The catalogue of this server's error texts, their operator overrides and history. A reply's
// `message` is the effective text of the failure's catalogue entry, so an override reaches
// every client (the sign-in window included) without a client change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/api_failure.h"
#include "store/sqlite.h"

namespace krov::devapi {

class App;

namespace errors {

struct ErrorDefinition {
  std::string messageKey;
  std::string code;
  int httpStatus;
  std::string type;  // ERROR_MESSAGE_TYPE
  std::string defaultMessage;
  std::vector<std::string> allowedVariables;
  std::vector<std::string> requiredVariables;
};

const std::vector<ErrorDefinition>& catalogue();
const ErrorDefinition* findDefinition(const std::string& messageKey);
// The entry a failure was raised from: its code, and its default text as raised (variables
// filled from the details).
const ErrorDefinition* definitionOf(const ApiFailure& failure);

// Gives every catalogue entry its row (version 1, no override).
void seedErrorMessages(Database& db);
// One override of the demo store, with its history entry.
void seedDemoErrorMessages(Database& db, std::int64_t nowMs);

// The failure with its override text when an operator has written one.
ApiFailure withEffectiveText(Database& db, const ApiFailure& failure);

void registerHandlers(App& app);

}  // namespace errors
}  // namespace krov::devapi
