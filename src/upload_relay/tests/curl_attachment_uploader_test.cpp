/*
 * Exercises CurlAttachmentUploader against LoopbackHttpServer instances on 127.0.0.1. Each test
 * builds a server whose handler returns raw reply bytes, then calls upload with a URL carrying
 * filename and mime query parameters. It then checks both the relayed NativeUploadResponse and the
 * requests the server recorded. Failures are caught as CommandError and compared by their text
 * through failureOf. The cases cover multipart framing, header relaying, size and URL refusals
 * that leave the server untouched, transport errors, and two uploads running at once.
 */
#include "upload_relay/curl_attachment_uploader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/command_error.h"
#include "loopback_http_server.h"

namespace krov {
namespace {

using testing::httpReply;
using testing::LoopbackHttpServer;
using testing::ReceivedRequest;

const std::string kPath = "/admin/communication-center/v1/attachments";

// The query is appended verbatim after kPath, so callers pass the leading "?" themselves; passing
// "/?..." is how a test breaks the path.
std::string uploadUrl(const LoopbackHttpServer& server, const std::string& query) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + kPath + query;
}

// The view aliases the string's bytes without a terminator and is valid only while s lives.
std::span<const std::byte> bytesOf(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// Returns the CommandError text, or "no failure" when nothing was thrown, so a missing throw shows
// up as a mismatch; other exception types propagate and fail the test.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(CurlAttachmentUploader, SendsOneMultipartFilePartAndRelaysTheReply) {
  LoopbackHttpServer server([](const ReceivedRequest&) {
    return httpReply(201, "Created",
                     {{"Content-Type", "application/json; charset=utf-8"},
                      {"X-Request-Id", "req-1"},
                      {"Set-Cookie", "a=1"},
                      {"Set-Cookie", "b=2"},
                      {"X-Display-Name", "caf\xC3\xA9"}},
                     "{\"data\":{\"name\":\"截图.png\"}}");
  });
  CurlAttachmentUploader uploader;
  // The explicit length of 15 keeps the embedded zero byte and everything after it; the C-string
  // constructor would stop at that byte.
  const std::string file("\x89PNG\r\n\x1a\n\0binary", 15);
  const NativeUploadResponse reply =
      uploader.upload(uploadUrl(server, "?filename=%E6%88%AA%E5%9B%BE.png&mime=image%2Fpng"),
                      "Bearer tok-1", bytesOf(file));

  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.statusText, "Created");
  EXPECT_EQ(reply.body, "{\"data\":{\"name\":\"截图.png\"}}");
  // Names arrive lower-cased and in the order sent, both set-cookie values are kept, and
  // content-length and connection are added by httpReply. The length 30 is 17 ASCII bytes before
  // the name, 6 bytes for the two CJK characters, 4 for ".png" and 3 for the closing characters.
  const std::vector<std::pair<std::string, std::string>> expectedHeaders = {
      {"content-type", "application/json; charset=utf-8"},
      {"x-request-id", "req-1"},
      {"set-cookie", "a=1"},
      {"set-cookie", "b=2"},
      {"content-length", "30"},
      {"connection", "close"}};
  EXPECT_EQ(reply.headers, expectedHeaders);  // the non-ASCII value is left out

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const ReceivedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, kPath);  // the query is not sent
  ASSERT_TRUE(r.header("authorization"));
  EXPECT_EQ(*r.header("authorization"), "Bearer tok-1");
  EXPECT_EQ(*r.header("accept"), "application/json");
  // No Cookie header goes out with the request.
  EXPECT_EQ(r.header("cookie"), nullptr);
  const std::string contentType = *r.header("content-type");
  ASSERT_TRUE(contentType.starts_with("multipart/form-data; boundary="));
  // The boundary is the Content-Type parameter after "="; each delimiter line in the body prefixes
  // it with "--", and the closing one adds a trailing "--".
  const std::string boundary = "--" + contentType.substr(contentType.find('=') + 1);
  // The part's filename and Content-Type are the form-decoded query values; for example "%2F"
  // became "/" in image/png.
  const std::string expectedBody = boundary +
                                   "\r\nContent-Disposition: form-data; name=\"file\"; "
                                   "filename=\"截图.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                   file + "\r\n" + boundary + "--\r\n";
  EXPECT_EQ(r.body, expectedBody);
}

TEST(CurlAttachmentUploader, BodyMustHoldOneByteTo100MiB) {
  LoopbackHttpServer server([](const ReceivedRequest&) { return httpReply(200, "OK", {}, "{}"); });
  CurlAttachmentUploader uploader;
  // One byte over the limit, so the size check must reject it before any connection is made.
  const std::vector<std::byte> big(kMaxAttachmentBytes + 1, std::byte{0x5a});
  const std::string url = uploadUrl(server, "?filename=big.bin&mime=application/octet-stream");
  const std::string tooBig = "附件内容无效或超过 100 MB";

  EXPECT_EQ(failureOf([&] { uploader.upload(url, std::nullopt, std::span(big)); }), tooBig);
  // An empty body gets the same message as an oversized one.
  EXPECT_EQ(failureOf([&] { uploader.upload(url, std::nullopt, {}); }), tooBig);
  EXPECT_TRUE(server.requests().empty());

  // A body of exactly kMaxAttachmentBytes is accepted.
  const auto reply = uploader.upload(url, std::nullopt, std::span(big).first(kMaxAttachmentBytes));
  EXPECT_EQ(reply.status, 200);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The file plus the part's framing, which is well under a kilobyte.
  EXPECT_GT(requests[0].bodyBytes, kMaxAttachmentBytes);
  EXPECT_LT(requests[0].bodyBytes, kMaxAttachmentBytes + 1024);
}

// Both a missing and an empty token send no Authorization header, and a 401 comes back as an
// ordinary reply rather than a CommandError.
TEST(CurlAttachmentUploader, NoTokenSendsNoAuthorizationAndRelaysThe401) {
  LoopbackHttpServer server([](const ReceivedRequest&) {
    return httpReply(401, "Unauthorized", {{"Content-Type", "application/json"}},
                     "{\"error\":{\"code\":\"UNAUTHORIZED\"}}");
  });
  CurlAttachmentUploader uploader;
  for (const std::optional<std::string>& auth :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    const auto reply = uploader.upload(uploadUrl(server, "?filename=a.txt&mime=text/plain"), auth,
                                       bytesOf("hello"));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.statusText, "Unauthorized");
    EXPECT_EQ(reply.body, "{\"error\":{\"code\":\"UNAUTHORIZED\"}}");
  }
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.header("authorization"), nullptr);
  }
}

TEST(CurlAttachmentUploader, RelaysEveryStatus) {
  struct Case {
    int status;
    std::string reason;
    std::string statusText;
  };
  // statusText depends on the status code, not on the reason phrase the server sent: 599 with
  // "Whatever" yields an empty text.
  const Case cases[] = {{204, "No Content", "No Content"},
                        {413, "Payload Too Large", "Payload Too Large"},
                        {500, "Internal Server Error", "Internal Server Error"},
                        {599, "Whatever", ""}};
  for (const Case& c : cases) {
    // One server per case; capturing c by reference holds because the server is destroyed at the
    // end of the iteration.
    LoopbackHttpServer server([&](const ReceivedRequest&) {
      // httpReply omits Content-Length for 204, so that reply carries no body at all.
      return httpReply(c.status, c.reason, {}, c.status == 204 ? "" : "x");
    });
    const auto reply = CurlAttachmentUploader().upload(
        uploadUrl(server, "?filename=a&mime=text/plain"), std::nullopt, bytesOf("a"));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.statusText, c.statusText);
    EXPECT_EQ(reply.body, c.status == 204 ? "" : "x");
  }
}

TEST(CurlAttachmentUploader, RefusesBeforeSendingAnything) {
  LoopbackHttpServer server([](const ReceivedRequest&) { return httpReply(200, "OK", {}, ""); });
  CurlAttachmentUploader uploader;
  struct Case {
    std::optional<std::string> url;
    std::string body;
    std::string text;
  };
  // The literal space in "image png" parses and fails as a bad type. With "image+png" and an empty
  // body, the size message wins, so the body is checked before the media type. A "/" after the
  // path and a non-loopback http host both fail as a bad URL.
  const Case cases[] = {
      {uploadUrl(server, "?filename=a&mime=image png"), "x", "附件类型无效"},
      {uploadUrl(server, "?filename=a&mime=image+png"), "", "附件内容无效或超过 100 MB"},
      {uploadUrl(server, "/?filename=a&mime=a/b"), "x", "附件上传地址无效"},
      {"http://localhost.example:" + std::to_string(server.port()) + kPath + "?filename=a&mime=a/b",
       "x", "附件上传地址无效"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { uploader.upload(c.url, "Bearer t", bytesOf(c.body)); }), c.text);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(CurlAttachmentUploader, TransportFailures) {
  int closedPort = 0;
  {
    // The handler never runs; destroying the server at the closing brace closes its listening
    // socket, so connections to that port are refused.
    LoopbackHttpServer gone([](const ReceivedRequest&) { return std::string(); });
    closedPort = gone.port();
  }
  const std::string query = "?filename=a&mime=text/plain";
  EXPECT_EQ(failureOf([&] {
              CurlAttachmentUploader().upload(
                  "http://127.0.0.1:" + std::to_string(closedPort) + kPath + query, std::nullopt,
                  bytesOf("a"));
            }),
            "无法连接 Admin 后台服务");

  LoopbackHttpServer truncated([](const ReceivedRequest&) {
    // The reply promises 100 body bytes but sends only 9 before the connection closes, which must
    // surface as a read failure rather than a short body.
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
  });
  EXPECT_EQ(failureOf([&] {
              CurlAttachmentUploader().upload(uploadUrl(truncated, query), std::nullopt,
                                              bytesOf("a"));
            }),
            "无法读取附件上传响应");

  // A server that never answers runs into the time limit.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // The handler blocks until release is set, so the client sees no reply before its 300 ms limit.
  LoopbackHttpServer silent([&](const ReceivedRequest&) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return std::string();
  });
  // A timeout reports the same message as a refused connection.
  EXPECT_EQ(failureOf([&] {
              CurlAttachmentUploader(std::chrono::milliseconds(300))
                  .upload(uploadUrl(silent, query), std::nullopt, bytesOf("a"));
            }),
            "无法连接 Admin 后台服务");
  {
    // m, cv and release are declared before silent, so they outlive it. Without setting release,
    // silent's destructor would block forever joining the blocked connection thread.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
}

TEST(CurlAttachmentUploader, OverlappingUploadsEachGetTheirOwnReply) {
  // The server holds every reply until both uploads have arrived, so they must overlap.
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  LoopbackHttpServer server([&](const ReceivedRequest& r) {
    {
      std::unique_lock lock(m);
      ++arrived;
      cv.notify_all();
      // Each handler waits until both requests have arrived; if the uploads were serialized, the
      // first would never get its reply.
      cv.wait(lock, [&] { return arrived == 2; });
    }
    const std::size_t at = r.body.find("filename=\"");
    // 10 is the length of `filename="`, so this takes the text up to the next quote, such as
    // first.txt.
    const std::string name = r.body.substr(at + 10, r.body.find('"', at + 10) - at - 10);
    return httpReply(201, "Created", {}, "{\"name\":\"" + name + "\"}");
  });
  CurlAttachmentUploader uploader;
  // The filename sits in the part headers at the start of the body, well inside the bytes the
  // server keeps.
  const std::string data(300000, 'x');
  auto first = std::async(std::launch::async, [&] {
    return uploader.upload(uploadUrl(server, "?filename=first.txt&mime=text/plain"), "Bearer 1",
                           bytesOf(data));
  });
  auto second = std::async(std::launch::async, [&] {
    return uploader.upload(uploadUrl(server, "?filename=second.txt&mime=text/plain"), "Bearer 2",
                           bytesOf(data));
  });
  EXPECT_EQ(first.get().body, "{\"name\":\"first.txt\"}");
  EXPECT_EQ(second.get().body, "{\"name\":\"second.txt\"}");
}

}  // namespace
}  // namespace krov
