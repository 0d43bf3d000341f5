/*
 * Unit checks for the HTTP layer's pure helpers: envelopes and page metadata, target decoding,
 * operation-template matching, permission rules, idempotency and body fields, plus audit masking.
 * Each test calls a helper directly with literal input, so no store or server is needed; only the
 * contract test reads the compiled-in operation table.
 */
#include <gtest/gtest.h>

#include "http/body_fields.h"
#include "http/dispatcher.h"
#include "http/envelope.h"
#include "http/idempotency.h"
#include "http/operations.h"
#include "system/audit.h"

namespace krov::devapi {
namespace {

TEST(Envelope, SuccessAndErrorBodiesHaveTheContractShape) {
  // pageCount is the total divided by the page size, rounded up: 25 rows at 10 per page give 3
  // pages.
  const auto ok = successBody(Json{{"a", 1}}, pageMeta(PageRequest{2, 10}, 25), "rid");
  EXPECT_EQ(ok["data"]["a"], 1);
  EXPECT_EQ(ok["meta"], (Json{{"page", 2}, {"pageSize", 10}, {"pageCount", 3}, {"total", 25}}));
  EXPECT_EQ(ok["requestId"], "rid");
  // With null meta the body has no meta key at all, not a null one; a total of 0 gives 0 pages,
  // not 1.
  EXPECT_FALSE(successBody(1, nullptr, "r").contains("meta"));
  EXPECT_EQ(pageMeta(PageRequest{1, 20}, 0)["pageCount"], 0);

  const auto err = errorBody(forbidden(Json{{"required", {"x"}}}), "rid");
  EXPECT_EQ(err["error"]["code"], "FORBIDDEN");
  EXPECT_EQ(err["error"]["name"], "ForbiddenError");
  EXPECT_EQ(err["error"]["message"], "当前账号没有操作权限");
  EXPECT_EQ(err["error"]["details"]["required"][0], "x");
  EXPECT_EQ(err["requestId"], "rid");
}

TEST(Envelope, PageParametersAreCheckedAsIntegers) {
  // Page 0, page -1 and pageSize 101 are refused while 50 passes; "1x" fails instead of reading as
  // 1, and omitting both parameters is accepted.
  const struct {
    const char* target;
    bool ok;
  } cases[] = {{"/x", true},          {"/x?page=3&pageSize=50", true}, {"/x?page=0", false},
               {"/x?page=1x", false}, {"/x?pageSize=101", false},      {"/x?page=-1", false}};
  for (const auto& c : cases) {
    Request r;
    ASSERT_TRUE(parseTarget(c.target, r.path, r.query));
    if (c.ok) {
      EXPECT_NO_THROW(parsePageRequest(r)) << c.target;
    } else {
      EXPECT_THROW(parsePageRequest(r), ApiFailure) << c.target;
    }
  }
}

TEST(Target, DecodesPathAndQuery) {
  std::string path;
  std::multimap<std::string, std::string> query;
  // Escapes are decoded in path and query, and '+' becomes a space in query values; the escaped
  // comma stays inside one value, so codes holds "A,B" and "C", and a bare flag is still recorded.
  ASSERT_TRUE(parseTarget("/a%20b/c?codes=A%2CB&codes=C&q=x+y&flag", path, query));
  EXPECT_EQ(path, "/a b/c");
  EXPECT_EQ(query.count("codes"), 2u);
  EXPECT_EQ(query.find("q")->second, "x y");
  EXPECT_EQ(query.count("flag"), 1u);
  // A malformed escape or an escaped NUL byte fails the whole target.
  EXPECT_FALSE(parseTarget("/a%zz", path, query));
  EXPECT_FALSE(parseTarget("/a%00b", path, query));
}

TEST(OperationTable, MatchesTemplatesPreferringLiteralSegments) {
  auto table = OperationTable::fromJson(R"({
    "one": {"operationId": "get_one", "method": "GET", "path": "/n/{id}/read"},
    "all": {"operationId": "post_all", "method": "POST", "path": "/n/read-all"},
    "mark": {"operationId": "post_one", "method": "POST", "path": "/n/{id}"},
    "patch": {"operationId": "patch_one", "method": "PATCH", "path": "/p/{operationId}"}
  })");
  // "/n/read-all" also fits "/n/{id}", but the literal template wins.
  auto m = table.match("POST", "/n/read-all");
  ASSERT_TRUE(m.operation);
  EXPECT_EQ(m.operation->operationId, "post_all");
  m = table.match("POST", "/n/abc");
  ASSERT_TRUE(m.operation);
  EXPECT_EQ(m.params.at("id"), "abc");
  // A path known under another method gives pathKnown without an operation, which separates a
  // wrong method from an unknown path; an empty segment never fills a placeholder.
  m = table.match("GET", "/p/x");
  EXPECT_FALSE(m.operation);
  EXPECT_TRUE(m.pathKnown);
  m = table.match("GET", "/nowhere");
  EXPECT_FALSE(m.operation || m.pathKnown);
  EXPECT_FALSE(table.match("GET", "/n//read").operation);
}

TEST(OperationTable, TheEmbeddedContractResolvesSignInOperations) {
  const auto table = contractOperations();
  // A lower bound, so adding operations to the contract keeps this passing.
  EXPECT_GE(table.all().size(), 237u);
  const auto m = table.match("GET", "/esports/v1/operators/me/permissions");
  ASSERT_TRUE(m.operation);
  EXPECT_EQ(m.operation->operationId, "admin_get_admin_esports_v1_operators_me_permissions");
}

TEST(Permissions, RulesOfEveryKind) {
  Actor dispatcher;
  dispatcher.permissions = {"order.read", "assignment.manage"};
  Actor root;
  root.permissions = {"*"};
  root.superAdmin = true;
  // Root, with the wildcard and the super-admin flag, passes every rule here; the hand-built
  // Access at the end fails the dispatcher actor although it holds permissions.
  const struct {
    Access access;
    bool dispatcherAllowed;
    bool rootAllowed;
  } cases[] = {
      {Access::signedIn(), true, true},
      {Access::allOf({"order.read", "assignment.manage"}), true, true},
      {Access::allOf({"order.read", "acceptance.manage"}), false, true},
      {Access::anyOf({"acceptance.manage", "order.read"}), true, true},
      {Access::anyOf({"acceptance.manage"}), false, true},
      {Access{true, {}, false, true}, false, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(isAllowed(cases[i].access, dispatcher), cases[i].dispatcherAllowed) << i;
    EXPECT_EQ(isAllowed(cases[i].access, root), cases[i].rootAllowed) << i;
  }
}

TEST(Idempotency, DecidesRunReplayOrConflict) {
  // No stored reply runs the handler; a stored reply replays only when its hash matches, and
  // another hash under the same key is a conflict.
  EXPECT_EQ(decideIdempotency(std::nullopt, "h"), IdempotencyDecision::Run);
  EXPECT_EQ(decideIdempotency(StoredReply{"h", 200, "", ""}, "h"), IdempotencyDecision::Replay);
  EXPECT_EQ(decideIdempotency(StoredReply{"h", 200, "", ""}, "other"),
            IdempotencyDecision::Conflict);
}

TEST(Idempotency, AKeyIsHeldUntilItsFirstRequestEnds) {
  InFlightKeys keys;
  {
    // tryClaim returns a handle that holds the key while it lives; the block's end destroys it and
    // frees "k", and other keys stay claimable meanwhile.
    auto first = keys.tryClaim("k");
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(keys.tryClaim("k").has_value());
    EXPECT_TRUE(keys.tryClaim("other").has_value());
  }
  EXPECT_TRUE(keys.tryClaim("k").has_value());
}

TEST(BodyFields, RefusesUnknownFieldsAndWrongTypes) {
  const auto body = Json::parse(R"({"email":"a@b.c","rememberMe":"yes","n":1.5})");
  // The constructor rejects fields missing from the allowed list; the getters then refuse a
  // 5-character string over a limit of 3, "yes" as a bool, 1.5 as an integer, a missing field and
  // a non-object body.
  EXPECT_THROW(BodyFields(body, {"email"}), ApiFailure);
  BodyFields f(body, {"email", "rememberMe", "n"});
  EXPECT_EQ(f.requiredString("email", 10), "a@b.c");
  EXPECT_THROW(f.requiredString("email", 3), ApiFailure);
  EXPECT_THROW(f.optionalBool("rememberMe", false), ApiFailure);
  EXPECT_THROW(f.requiredInteger("n", 0, 10), ApiFailure);
  EXPECT_THROW(f.requiredString("missing", 10), ApiFailure);
  EXPECT_THROW(BodyFields(Json::array(), {}), ApiFailure);
}

TEST(BodyFields, ReasonsAreTrimmedAndCountedInCharacters) {
  // Four characters after trimming fail and five pass; characters are counted, not UTF-8 bytes, so
  // four CJK characters (12 bytes) still fail.
  const struct {
    const char* reason;
    bool ok;
  } cases[] = {{"  四个字啊  ", false}, {"五个字的原因", true}, {"abcd ", false}, {"abcde", true}};
  for (const auto& c : cases) {
    BodyFields f(Json{{"reason", c.reason}}, {"reason"});
    if (c.ok) {
      EXPECT_NO_THROW(requireReason(f)) << c.reason;
    } else {
      EXPECT_THROW(requireReason(f), ApiFailure) << c.reason;
    }
  }
}

TEST(Audit, MasksSecretsAndPersonalData) {
  // Secret-named keys become "***" at any depth, inside arrays too; the 11-digit phone keeps its
  // first three and last two digits around six asterisks; other values stay.
  const auto masked = maskSummary(Json::parse(
      R"({"password":"p","nested":{"accessToken":"t","phone":"13812345678"},"list":[{"secretKey":"s"}],"status":"OK"})"));
  EXPECT_EQ(masked["password"], "***");
  EXPECT_EQ(masked["nested"]["accessToken"], "***");
  EXPECT_EQ(masked["nested"]["phone"], "138******78");
  EXPECT_EQ(masked["list"][0]["secretKey"], "***");
  EXPECT_EQ(masked["status"], "OK");
}

}  // namespace
}  // namespace krov::devapi
