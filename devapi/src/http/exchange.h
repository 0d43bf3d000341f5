#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krov::devapi {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as the dispatcher sees it; header names are lower case.
struct Request {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;    // percent-decoded path without query
  std::multimap<std::string, std::string> query;
  HeaderList headers;
  std::string body;
  std::string remoteAddress;

  std::optional<std::string> header(const std::string& lowerName) const;
  std::optional<std::string> cookie(const std::string& name) const;
  std::optional<std::string> queryValue(const std::string& name) const;
};

struct Reply {
  int status = 200;
  HeaderList headers;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
};

// Splits a target into its decoded path and query; nullopt for broken percent escapes.
bool parseTarget(const std::string& target, std::string& path,
                 std::multimap<std::string, std::string>& query);

}  // namespace krov::devapi
