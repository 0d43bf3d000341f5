#pragma once

// HTTP on the pages' behalf: only URLs within the scope, TLS verified, cookies kept in one
// store that persists in the data directory. perform() and stream() block; call them on a
// worker thread.

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace krov::platform {

struct HttpRequest {
  std::string id;  // chosen by the page, for cancelling
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::byte> body;
};

struct HttpResponse {
  int status = 0;
  std::string statusText;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-case, arrival order
  std::vector<std::byte> body;
};

class HttpFailure : public std::runtime_error {
 public:
  enum class Kind { Refused, Network, Cancelled };
  HttpFailure(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
  Kind kind;
};

// Receives a reply as it arrives: head() once the final status and headers are known (body
// empty), then the body in pieces. body() returning false ends the transfer.
class HttpReplySink {
 public:
  virtual ~HttpReplySink() = default;
  virtual void head(HttpResponse head) = 0;
  virtual bool body(const std::byte* data, std::size_t size,
                    const std::atomic<bool>& cancelled) = 0;
};

class HttpFacility {
 public:
  explicit HttpFacility(std::filesystem::path cookieJar);
  ~HttpFacility();
  HttpFacility(const HttpFacility&) = delete;
  HttpFacility& operator=(const HttpFacility&) = delete;

  // Throws HttpFailure.
  HttpResponse perform(const HttpRequest& request);
  // Throws HttpFailure, before or after the sink saw the head.
  void stream(const HttpRequest& request, HttpReplySink& sink);
  void cancel(const std::string& id);

 private:
  struct ShareDeleter {
    void operator()(CURLSH* s) const { curl_share_cleanup(s); }
  };

  std::shared_ptr<std::atomic<bool>> track(const std::string& id);
  void untrack(const std::string& id);
  void persistCookies(CURL* easy);

  std::filesystem::path cookieJar_;
  std::mutex shareLocks_[CURL_LOCK_DATA_LAST];
  std::unique_ptr<CURLSH, ShareDeleter> share_;
  std::mutex jarMutex_;
  std::mutex inflightMutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> inflight_;
};

}  // namespace krov::platform
