/*
 * Relays one attachment to an upload server and returns the server's reply for the page. upload()
 * validates target, authorization, size and media type, then builds a multipart form with one
 * "file" part whose bytes curl pulls from the caller's buffer through BodySource, so that buffer
 * must stay valid for the whole call. ReplyCollector gathers the final response's headers and body
 * through curl's callbacks; the status gets a standard reason phrase and the body is decoded by
 * its content type. Every setup or transfer failure throws CommandError with the operator's
 * sentence.
 */
#include "upload_relay/curl_attachment_uploader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/command_error.h"
#include "net/reason_phrase.h"
#include "upload_relay/text_decoding.h"
#include "upload_relay/upload_target.h"

namespace krov {
namespace {

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// curl_slist_append returns the list head, or null leaving the list intact; release() comes first
// so reset() does not free the list when that head is the same pointer.
void appendHeader(SlistPtr& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next == nullptr) {
    throw CommandError("无法初始化附件上传");
  }
  (void)list.release();
  list.reset(next);
}

// The file's bytes, read by curl in chunks straight from the caller's buffer.
struct BodySource {
  std::span<const std::byte> bytes;
  std::size_t offset = 0;

  // Copies what curl asks for, up to what remains, and 0 marks the end: a 100000-byte body read in
  // 65536-byte requests gives 65536, then 34464, then 0.
  static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* arg) {
    auto* self = static_cast<BodySource*>(arg);
    const std::size_t n = std::min(size * count, self->bytes.size() - self->offset);
    std::memcpy(buffer, self->bytes.data() + self->offset, n);
    self->offset += n;
    return n;
  }

  // Only absolute positions within the body are accepted, which lets curl rewind the part when it
  // must send it again.
  static int seek(void* arg, curl_off_t offset, int origin) {
    auto* self = static_cast<BodySource*>(arg);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > self->bytes.size()) {
      return CURL_SEEKFUNC_CANTSEEK;
    }
    self->offset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }
};

// Reply headers of the final response; interim (1xx) responses are discarded.
struct ReplyCollector {
  std::vector<std::pair<std::string, std::string>> headers;
  // Taken before the visibility filter, so decoding gets the type even when the header itself is
  // not relayed.
  std::string contentType;
  std::string body;
  bool finalHeadersDone = false;
  int lastStatus = 0;

  // curl calls this once per header line, the status line and closing blank line included;
  // returning less than size*count would abort the transfer.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* arg) {
    auto* self = static_cast<ReplyCollector*>(arg);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
      // A new status line starts a new block, discarding an interim 1xx response's headers;
      // "HTTP/1.1 201 Created" gives atoi 201, and a line without a space gives 0.
      self->headers.clear();
      self->contentType.clear();
      const std::size_t space = line.find(' ');
      self->lastStatus = space == std::string_view::npos ? 0 : std::atoi(line.data() + space + 1);
    } else if (line.empty()) {
      // The blank line after an interim (1xx) block leaves the flag false.
      if (self->lastStatus >= 200) {
        self->finalHeadersDone = true;
      }
    } else {
      self->addHeader(line);
    }
    return size * count;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* arg) {
    static_cast<ReplyCollector*>(arg)->body.append(data, size * count);
    return size * count;
  }

  void addHeader(std::string_view line) {
    const std::size_t colon = line.find(':');
    // Lines without a colon or with an empty name are dropped; "Content-Type:  text/plain " yields
    // name content-type and value text/plain.
    if (colon == std::string_view::npos || colon == 0) {
      return;
    }
    std::string name(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      value.remove_suffix(1);
    }
    // ASCII-only lowercasing by adding 32, so lookups and relayed names are all lowercase.
    std::ranges::transform(name, name.begin(), [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    });
    if (name == "content-type") {
      contentType = value;
    }
    // Only values the page can read as plain header text are relayed.
    const bool visible =
        std::ranges::all_of(value, [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
    if (visible) {
      headers.emplace_back(std::move(name), std::string(value));
    }
  }
};

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlAttachmentUploader::CurlAttachmentUploader(std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  initCurlOnce();
}

NativeUploadResponse CurlAttachmentUploader::upload(const std::optional<std::string>& uploadUrl,
                                                    const std::optional<std::string>& authorization,
                                                    std::span<const std::byte> body) {
  const upload::UploadTarget target = upload::parseUploadTarget(uploadUrl);
  const std::optional<std::string> auth = upload::authorizationFromHeader(authorization);
  // Checked before any curl work, so an empty or oversized body never opens a connection.
  if (body.empty() || body.size() > kMaxAttachmentBytes) {
    throw CommandError("附件内容无效或超过 100 MB");
  }
  if (!upload::isValidMediaType(target.mime)) {
    throw CommandError("附件类型无效");
  }

  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) {
    throw CommandError("无法初始化附件上传");
  }
  CURL* c = easy.get();

  // Lives on the stack for the whole transfer; the null free callback leaves it owned here, and
  // the size passed tells curl the part's length.
  BodySource source{body};
  std::unique_ptr<curl_mime, MimeFree> form(curl_mime_init(c));
  curl_mimepart* part = form ? curl_mime_addpart(form.get()) : nullptr;
  if (part == nullptr || curl_mime_name(part, "file") != CURLE_OK ||
      curl_mime_filename(part, target.filename.c_str()) != CURLE_OK ||
      curl_mime_type(part, target.mime.c_str()) != CURLE_OK ||
      curl_mime_data_cb(part, static_cast<curl_off_t>(body.size()), &BodySource::read,
                        &BodySource::seek, nullptr, &source) != CURLE_OK) {
    throw CommandError("无法初始化附件上传");
  }

  SlistPtr headers;
  appendHeader(headers, "Accept: application/json");
  // No waiting for "100 Continue": the server answers the whole request.
  appendHeader(headers, "Expect:");
  if (auth) {
    appendHeader(headers, "Authorization: " + *auth);
  }

  ReplyCollector reply;
  // Redirects stay off, so a 3xx comes back as the response; any failed option is reported as an
  // initialisation error.
  const bool configured =
      curl_easy_setopt(c, CURLOPT_URL, target.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count())) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ReplyCollector::onHeader) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ReplyCollector::onBody) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply) == CURLE_OK;
  // A proxy from the environment has no business with a server on this machine.
  if (!configured || (target.loopback && curl_easy_setopt(c, CURLOPT_PROXY, "") != CURLE_OK)) {
    throw CommandError("无法初始化附件上传");
  }

  const CURLcode result = curl_easy_perform(c);
  // HTTP error statuses do not fail here, so a 4xx or 5xx reply returns as a response; only
  // transport failures throw.
  if (result != CURLE_OK) {
    // Once the final reply's headers are in, what failed was reading its body.
    throw CommandError(reply.finalHeadersDone ? "无法读取附件上传响应" : "无法连接 Admin 后台服务");
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  NativeUploadResponse response;
  response.status = static_cast<int>(status);
  // The phrase comes from the status code, not from the server's status line.
  response.statusText = std::string(net::standardReasonPhrase(response.status));
  response.headers = std::move(reply.headers);
  response.body = upload::decodeBodyText(reply.body, reply.contentType);
  return response;
}

}  // namespace krov
