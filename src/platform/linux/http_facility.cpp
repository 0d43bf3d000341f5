/*
 * Runs the page's HTTP requests with libcurl on the calling thread and streams each reply's head
 * and body into an HttpReplySink. stream checks the URL scope, method and headers, builds one easy
 * handle per request, and drives it through onHeader, onBody and onProgress, which share a
 * Transfer. Every handle shares one cookie store and DNS cache through a curl share, with one
 * mutex per kind of shared data. The constructor loads the cookie jar file once, and each request
 * flushes the jar after it runs. A request with an id can be cancelled from another thread through
 * the flag that track registers, and perform wraps stream to collect a whole reply in memory.
 */
#include "platform/linux/http_facility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "net/reason_phrase.h"
#include "net/url_scope.h"

namespace krov::platform {
namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appending may return a new head; the list stays owned either way.
void append(Slist& list, const char* line) {
  curl_slist* head = curl_slist_append(list.get(), line);
  if (!head) {
    throw HttpFailure(HttpFailure::Kind::Network, "内存不足，无法发送请求。");
  }
  (void)list.release();
  // The old pointer was released just above. curl_slist_append often returns that same head, so
  // resetting onto it without the release would free the list.
  list.reset(head);
}

// Example: "X-Id" passes, while "X Id" fails on its space. An empty string also fails.
bool isToken(const std::string& s) {
  static const std::string kExtra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return std::isalnum(c) || kExtra.find(static_cast<char>(c)) != std::string::npos;
  });
}

// CR, LF and NUL are refused so that a value cannot start another header line. Every other byte
// passes.
bool isHeaderValue(const std::string& s) {
  return std::none_of(s.begin(), s.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Also strips the CRLF that curl leaves on each header line.
std::string trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Shared by the three callbacks for one request. response collects the headers of the latest
// header block only.
struct Transfer {
  HttpResponse response;
  std::shared_ptr<std::atomic<bool>> cancelled;
  HttpReplySink* sink = nullptr;
  int status = 0;  // of the header block being read
  bool headSent = false;
  bool stoppedBySink = false;

  // headSent keeps the head to one send, whether it comes from the blank line, the first body
  // bytes or the end of stream.
  void sendHead() {
    if (headSent) {
      return;
    }
    headSent = true;
    response.status = status;
    if (response.statusText.empty()) {
      // A status line without a phrase, such as "HTTP/2 200", gets the standard one.
      response.statusText = std::string(net::standardReasonPhrase(status));
    }
    sink->head(response);
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line = trim(std::string(data, size * count));
  if (line.starts_with("HTTP/")) {
    // A new response (after 100 Continue, say): only the last one counts.
    t->response.headers.clear();
    // Example: "HTTP/1.1 404 Not Found" gives sp1 8, sp2 12, the text "Not Found" and status 404.
    // "HTTP/2 200" has no second space, so the text is empty and the status is 200.
    const auto sp1 = line.find(' ');
    const auto sp2 = line.find(' ', sp1 == std::string::npos ? line.size() : sp1 + 1);
    t->response.statusText = sp2 == std::string::npos ? "" : trim(line.substr(sp2 + 1));
    t->status = sp1 == std::string::npos
                    ? 0
                    : static_cast<int>(std::strtol(line.c_str() + sp1 + 1, nullptr, 10));
  } else if (line.empty()) {
    // The end of a header block; an interim 1xx reply is followed by the real one.
    if (t->status >= 200) {
      t->sendHead();
    }
  } else if (const auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
    // Names are lowercased, so "Content-Type: text/html" becomes ("content-type", "text/html").
    // Repeated names stay as separate entries, and lines with no colon or a leading colon are
    // ignored.
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    t->response.headers.emplace_back(std::move(name), trim(line.substr(colon + 1)));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->sendHead();
  // Returning 0 makes curl stop the transfer with a write error. stoppedBySink lets stream report
  // that as a cancel.
  if (!t->sink->body(reinterpret_cast<const std::byte*>(data), size * count, *t->cancelled)) {
    t->stoppedBySink = true;
    return 0;
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK. curl calls this regularly even while
  // no data arrives, so a cancel takes effect during a stalled wait.
  return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

}  // namespace

HttpFacility::HttpFacility(std::filesystem::path cookieJar)
    : cookieJar_(std::move(cookieJar)), share_(curl_share_init()) {
  if (!share_) {
    throw std::runtime_error("cannot create the HTTP cookie store");
  }
  // Sharing cookies means a cookie set by one request is sent by the next, across worker threads.
  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
  // Each kind of shared data locks its own mutex in shareLocks_. Because this is the userdata, the
  // facility must outlive every handle using share_.
  curl_share_setopt(
      share_.get(), CURLSHOPT_LOCKFUNC,
      +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<HttpFacility*>(self)->shareLocks_[data].lock();
      });
  curl_share_setopt(
      share_.get(), CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* self) {
        static_cast<HttpFacility*>(self)->shareLocks_[data].unlock();
      });

  // The jar holds session cookies: owner-only from its first byte.
  const int fd = ::open(cookieJar_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("cannot open the cookie file " + cookieJar_.string());
  }
  ::fchmod(fd, 0600);
  ::close(fd);

  // A handle used only to load the jar into the share.
  EasyHandle loader(curl_easy_init());
  if (!loader) {
    throw std::runtime_error("cannot create an HTTP handle");
  }
  curl_easy_setopt(loader.get(), CURLOPT_SHARE, share_.get());
  curl_easy_setopt(loader.get(), CURLOPT_COOKIEFILE, cookieJar_.c_str());
  // Cookies without an expiry end with the application, as in a browser: a sign-in the
  // operator did not ask to keep must not come back after a restart.
  curl_easy_setopt(loader.get(), CURLOPT_COOKIESESSION, 1L);
  // RELOAD reads the file now, so this handle never performs a request. The cookies stay in the
  // share after the handle is freed.
  curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, "RELOAD");
}

HttpFacility::~HttpFacility() = default;

std::shared_ptr<std::atomic<bool>> HttpFacility::track(const std::string& id) {
  // Each call gets a fresh flag. With an empty id the flag is never registered, so cancel cannot
  // reach it. A repeated id replaces the earlier entry.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(inflightMutex_);
  if (!id.empty()) {
    inflight_[id] = flag;
  }
  return flag;
}

void HttpFacility::untrack(const std::string& id) {
  std::lock_guard lock(inflightMutex_);
  inflight_.erase(id);
}

// An unknown or finished id does nothing.
void HttpFacility::cancel(const std::string& id) {
  std::lock_guard lock(inflightMutex_);
  if (auto it = inflight_.find(id); it != inflight_.end()) {
    it->second->store(true);
  }
}

// FLUSH writes the whole shared store to the jar. jarMutex_ keeps concurrent requests from writing
// at once, and chmod keeps the mode at 0600 if the write recreated the file.
void HttpFacility::persistCookies(CURL* easy) {
  std::lock_guard lock(jarMutex_);
  curl_easy_setopt(easy, CURLOPT_COOKIEJAR, cookieJar_.c_str());
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "FLUSH");
  ::chmod(cookieJar_.c_str(), 0600);
}

HttpResponse HttpFacility::perform(const HttpRequest& request) {
  // onBody always sends the head before any body, so the bytes append to the response that head()
  // stored.
  struct Buffer : HttpReplySink {
    HttpResponse response;
    void head(HttpResponse h) override { response = std::move(h); }
    bool body(const std::byte* data, std::size_t size, const std::atomic<bool>&) override {
      response.body.insert(response.body.end(), data, data + size);
      return true;
    }
  } buffer;
  stream(request, buffer);
  return std::move(buffer.response);
}

void HttpFacility::stream(const HttpRequest& request, HttpReplySink& sink) {
  using Kind = HttpFailure::Kind;
  // An empty result means the address is outside the allowed scope. Otherwise the returned URL is
  // the one requested.
  const auto url = net::scopedUrl(request.url);
  if (!url) {
    throw HttpFailure(Kind::Refused, "请求地址不在允许的范围内：" + request.url);
  }
  if (!isToken(request.method)) {
    throw HttpFailure(Kind::Refused, "请求方法无效：" + request.method);
  }

  Slist headers;
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name) || !isHeaderValue(value)) {
      throw HttpFailure(Kind::Refused, "请求头无效：" + name);
    }
    // "Name:" alone would make curl drop the header; "Name;" sends it empty.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    append(headers, line.c_str());
  }
  // No "Expect: 100-continue" round trip before a large body.
  append(headers, "Expect:");

  EasyHandle easy(curl_easy_init());
  if (!easy) {
    throw HttpFailure(Kind::Network, "无法创建网络请求。");
  }
  Transfer transfer;
  // The flag is registered before the transfer and removed right after it, so cancel only acts
  // while curl_easy_perform runs.
  transfer.cancelled = track(request.id);
  transfer.sink = &sink;
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url->c_str());
  // Keeps a scoped URL from using any scheme other than http and https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SHARE, share_.get());
  // An empty name turns on the cookie engine without reading a file; the cookies come from the
  // share.
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  // Needed because requests run on worker threads, where curl's signal-based timeouts are not
  // usable.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A redirect could leave the scope; the page sees the 3xx instead.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // A proxy's "200 Connection established" must not pass for the reply's head.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only connecting has a limit. A slow reply runs for as long as the sink keeps reading, or until
  // it is cancelled.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

  const std::string& method = request.method;
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    // Any other method, DELETE included, may carry a body.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    // The size is set explicitly so a binary body with zero bytes goes out in full. curl reads
    // request.body in place, which is valid because stream returns only after the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(
        c, CURLOPT_POSTFIELDS,
        request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
  }

  const CURLcode rc = curl_easy_perform(c);
  // These run on every outcome, before any throw, so a failed or cancelled request still saves its
  // cookies.
  untrack(request.id);
  persistCookies(c);
  // A sink stop would otherwise surface as a write error and be reported as a network failure.
  if (rc == CURLE_ABORTED_BY_CALLBACK || transfer.stoppedBySink) {
    throw HttpFailure(Kind::Cancelled, "请求已取消。");
  }
  if (rc != CURLE_OK) {
    throw HttpFailure(Kind::Network, std::string("网络请求失败：") + curl_easy_strerror(rc));
  }
  // If no header block ended in a blank line and no body arrived, the head is still sent once,
  // from curl's own response code.
  if (!transfer.headSent) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    transfer.status = static_cast<int>(status);
    transfer.sendHead();
  }
}

}  // namespace krov::platform
