#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace krov::devapi {

// A refusal that becomes an error reply: status, machine code, Chinese message, details.
class ApiFailure : public std::runtime_error {
 public:
  ApiFailure(int status, std::string code, std::string message, Json details = nullptr)
      : std::runtime_error(code),
        status_(status),
        code_(std::move(code)),
        message_(std::move(message)),
        details_(std::move(details)) {}

  int status() const { return status_; }
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const Json& details() const { return details_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  ApiFailure& withHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
  }

 private:
  int status_;
  std::string code_;
  std::string message_;
  Json details_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

// The error name that goes with a status ("ValidationError", "ForbiddenError", ...).
std::string errorNameForStatus(int status);

// Common refusals with their fixed texts.
ApiFailure badRequest(std::string code, std::string message, Json details = nullptr);
ApiFailure unauthorized();
ApiFailure forbidden(Json details = nullptr);
ApiFailure notFound(std::string code, std::string message, Json details = nullptr);
ApiFailure conflict(std::string code, std::string message, Json details = nullptr);
ApiFailure unprocessable(std::string code, std::string message, Json details = nullptr);

}  // namespace krov::devapi
