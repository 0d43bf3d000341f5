#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/api_failure.h"

namespace krov::devapi {

// Dictionaries kept in the database that operators maintain; every other one is locked in code.
const std::vector<std::string>& openDictionaryCodes();

std::optional<ApiFailure> dictionaryCodeProblem(const std::string& code);
std::optional<ApiFailure> dictionaryNameProblem(const std::string& trimmedName);
std::optional<ApiFailure> descriptionProblem(const std::string& description, const char* text);
// At least one of "PUBLIC", "OWNER", "SERVICE_PROVIDER", "ADMIN", each once.
std::optional<ApiFailure> audiencesProblem(const std::vector<std::string>& audiences);
std::optional<ApiFailure> itemValueProblem(const std::string& value);
// 1 to 80 characters with at least one character of U+4E00 to U+9FFF.
std::optional<ApiFailure> itemLabelProblem(const std::string& trimmedLabel);
std::optional<ApiFailure> colorProblem(const std::string& color);
// A JSON object of at most 4096 bytes once serialised, without script.
std::optional<ApiFailure> extraProblem(const Json& extra);

// The item statuses a toggle may move to from `from` ("DRAFT" → "ENABLED" only).
std::optional<ApiFailure> itemStatusRefusal(const std::string& from, const std::string& to);
// A locked dictionary refuses every change.
std::optional<ApiFailure> lockedRefusal(bool mutableDictionary);

}  // namespace krov::devapi
