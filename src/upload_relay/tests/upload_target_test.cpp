/*
 * Tests URL checking, media-type syntax, Authorization filtering and reply text decoding. Each
 * case feeds a raw header value or body and compares a flattened string result or the thrown
 * message.
 */
#include "upload_relay/upload_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/command_error.h"
#include "upload_relay/text_decoding.h"

namespace krov::upload {
namespace {

const std::string kPath = "/admin/communication-center/v1/attachments";
const std::string kQuery = "?filename=a.png&mime=image%2Fpng";

// Success becomes "ok url filename mime", so one string comparison covers the query stripped from
// the URL and both decoded parameters.
std::string outcome(const std::optional<std::string>& header) {
  try {
    const UploadTarget t = parseUploadTarget(header);
    return "ok " + t.url + " " + t.filename + " " + t.mime;
  } catch (const CommandError& e) {
    return e.what();
  }
}

TEST(UploadTarget, ChecksTheUrlInOrder) {
  struct Case {
    std::optional<std::string> header;
    std::string expected;
  };
  const std::string invalid = "附件上传地址无效";
  // Loopback hosts may use http while any host may use https, and "+" decodes to a space. A
  // repeated filename keeps its last value. Fragments, including an empty "#", userinfo, extra
  // parameters, path changes, relative references, non-ASCII bytes and control characters all fail
  // as a bad URL.
  const Case cases[] = {
      {"http://localhost:5173" + kPath + kQuery,
       "ok http://localhost:5173" + kPath + " a.png image/png"},
      {"http://127.0.0.1:10337" + kPath + kQuery,
       "ok http://127.0.0.1:10337" + kPath + " a.png image/png"},
      {"http://[::1]:8080" + kPath + kQuery, "ok http://[::1]:8080" + kPath + " a.png image/png"},
      {"https://admin.example.com" + kPath + kQuery,
       "ok https://admin.example.com" + kPath + " a.png image/png"},
      {"https://admin.example.com" + kPath + "?mime=text/plain&filename=%E6%8A%A5%E5%91%8A+1.txt",
       "ok https://admin.example.com" + kPath + " 报告 1.txt text/plain"},
      {"https://h" + kPath + "?filename=a&filename=b&mime=x/y", "ok https://h" + kPath + " b x/y"},
      {"http://example.com" + kPath + kQuery, invalid},
      {"http://192.168.1.20" + kPath + kQuery, invalid},
      {"ftp://localhost" + kPath + kQuery, invalid},
      {"https://h" + kPath + "/" + kQuery, invalid},
      {"https://h/admin/communication-center/v1" + kQuery, invalid},
      {"https://h" + kPath + kQuery + "&extra=1", invalid},
      {"https://h" + kPath + kQuery + "#top", invalid},
      {"https://h" + kPath + kQuery + "#", invalid},
      {"https://user:pw@h" + kPath + kQuery, invalid},
      {"https://user@h" + kPath + kQuery, invalid},
      {kPath + kQuery, invalid},
      {"https://h" + kPath + "?filename=\xC3\xA9&mime=a/b", invalid},  // not ASCII
      {"https://h" + kPath + "?filename=a\n&mime=a/b", invalid},
      {std::nullopt, invalid},
      {"https://h" + kPath, "附件文件名无效"},
      {"https://h" + kPath + "?", "附件文件名无效"},
      {"https://h" + kPath + "?filename=%20%09&mime=a/b", "附件文件名无效"},
      {"https://h" + kPath + "?filename=a%00b&mime=a/b", "附件文件名无效"},
      {"http://example.com/wrong", "附件文件名无效"},  // file name is checked before the shape
      {"https://h" + kPath + "?filename=a.png", "附件类型无效"},
      {"https://h" + kPath + "?filename=a.png&mime=+", "附件类型无效"},
      {"http://example.com/wrong?filename=a&mime=b/c", invalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.header), c.expected) << c.header.value_or("<none>");
  }
}

TEST(UploadTarget, MediaTypes) {
  // Parameters are allowed with or without spaces around ";" and with quoted values, and "+" and
  // "." are valid token characters.
  for (const char* valid : {"image/png", "application/vnd.ms-excel", "text/plain; charset=utf-8",
                            "text/plain;charset=\"utf-8\"", "application/x.y+json"}) {
    EXPECT_TRUE(isValidMediaType(valid)) << valid;
  }
  for (const char* invalid :
       {"", "image", "image/", "/png", "image png", "image/png;", "text/plain; charset",
        "text/plain; charset=\"utf-8", "image/png\r\nX-Injected: 1", "图片/png"}) {
    EXPECT_FALSE(isValidMediaType(invalid)) << invalid;
  }
}

TEST(UploadTarget, AuthorizationOnlyWhenVisibleAscii) {
  EXPECT_EQ(authorizationFromHeader("Bearer abc"), "Bearer abc");
  EXPECT_EQ(authorizationFromHeader(""), std::nullopt);
  EXPECT_EQ(authorizationFromHeader(std::nullopt), std::nullopt);
  // Control characters and non-ASCII bytes drop the whole value rather than being stripped.
  EXPECT_EQ(authorizationFromHeader("Bearer a\r\nX: y"), std::nullopt);
  EXPECT_EQ(authorizationFromHeader("Bearer \xC3\xA9"), std::nullopt);
}

TEST(TextDecoding, DecodesTheNamedCharsetOrUtf8) {
  // The parameter name matches case-insensitively, and the quoted value comes back unquoted and
  // lower-cased.
  EXPECT_EQ(charsetOf("text/html; Charset=\"GBK\""), "gbk");
  EXPECT_EQ(charsetOf("application/json"), "");
  EXPECT_EQ(decodeBodyText("{\"a\":\"中\"}", "application/json"), "{\"a\":\"中\"}");
  // The lone invalid byte becomes the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(decodeBodyText("ok\xFF!", ""), "ok\xEF\xBF\xBD!");
  EXPECT_EQ(decodeBodyText("\xD6\xD0\xCE\xC4", "text/plain; charset=gbk"), "中文");
  EXPECT_EQ(decodeBodyText("caf\xE9", "text/plain; charset=ISO-8859-1"), "café");
  // An unknown charset falls back to UTF-8 repair instead of failing.
  EXPECT_EQ(decodeBodyText("plain", "text/plain; charset=no-such-charset"), "plain");
}

}  // namespace
}  // namespace krov::upload
