/*
 * Table tests for isInScope and scopedUrl. Only http and https URLs are allowed, and their path
 * must be under /admin/ or /esports/, equal /_health, or be one of the /kr-esports- paths shown.
 * Any '..' segment refuses the URL, whether it is written plainly or percent-encoded.
 */
#include "net/url_scope.h"

#include <gtest/gtest.h>

namespace krov::net {
namespace {

TEST(UrlScope, Table) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // /admin needs its trailing slash, and /_health must match exactly. Percent-encoded dots are
  // refused whatever the case of their hex letters.
  const Case cases[] = {
      {"http://127.0.0.1:10337/admin/login", true},
      {"http://localhost:10337/esports/v1/orders?page=1", true},
      {"http://127.0.0.1:10337/_health", true},
      {"http://api.example.com/admin/users/me", true},
      {"http://api.example.com/kr-esports-status", true},
      {"https://api.example.com/admin/x", true},
      {"https://api.example.com/esports/v1/orders/abc", true},
      {"https://api.example.com/_health", true},
      {"https://api.example.com/kr-esports-config", true},
      {"https://api.example.com/", false},
      {"https://api.example.com/other/admin/x", false},
      {"https://api.example.com/_health/more", false},
      {"https://api.example.com/admin", false},
      {"https://api.example.com/administrator", false},
      {"https://api.example.com/admin/../secret", false},
      {"https://api.example.com/admin/%2e%2e/secret", false},
      {"https://api.example.com/admin/%2E%2e/secret", false},
      {"ftp://api.example.com/admin/x", false},
      {"file:///admin/x", false},
      {"krov://app/admin/x", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isInScope(c.url), c.allowed) << c.url;
}

TEST(UrlScope, SendsTheCheckedUrl) {
  // The scheme is lower-cased, the host keeps its case, and a single-dot segment is removed before
  // the URL is returned.
  EXPECT_EQ(scopedUrl("HTTPS://Api.Example.com/admin/a/./b?x=1"),
            std::optional<std::string>("https://Api.Example.com/admin/a/b?x=1"));
}

}  // namespace
}  // namespace krov::net
