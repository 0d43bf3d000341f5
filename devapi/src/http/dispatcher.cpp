/*
 * Routes each HTTP request to the handler registered for its catalogue operation and wraps the
 * result in the JSON envelope. handle gives every request an id, turns any exception into an error
 * reply and adds the common headers. dispatch works in this order: route match, idempotency claim,
 * choice of connection, opening of a sealed body, JSON parsing, sign-in and permission checks,
 * stored-reply lookup, the transaction around the handler, and sealing of the reply. Read-only
 * GETs run side by side on pooled read connections. Everything else holds the App mutex and uses
 * the writer connection.
 */
#include "http/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "accounts/sessions.h"
#include "app.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "crypto/policies.h"
#include "crypto/sealed_exchange.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "system/error_messages.h"

namespace krov::devapi {
namespace {

// Sealed timestamps may be up to five minutes early or late, and seen request ids are kept for
// twice that long.
constexpr std::int64_t kSealFreshnessMs = 5 * 60 * 1000;

std::optional<std::string> bearerToken(const Request& request) {
  auto value = request.header("authorization");
  // At least eight characters are needed: the seven of "Bearer " plus one of token. The scheme is
  // matched case-insensitively and spaces after it are skipped, so only spaces after the scheme
  // yields no token.
  if (!value || value->size() < 8) return std::nullopt;
  std::string scheme = value->substr(0, 7);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
  if (scheme != "bearer ") return std::nullopt;
  auto token = value->substr(7);
  token.erase(0, token.find_first_not_of(' '));
  if (token.empty()) return std::nullopt;
  return token;
}

bool isWrite(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

Reply jsonReply(int status, const Json& body) {
  Reply reply;
  reply.status = status;
  reply.body = body.dump();
  return reply;
}

Reply failureReply(const ApiFailure& failure, const std::string& requestId) {
  auto reply = jsonReply(failure.status(), errorBody(failure, requestId));
  for (const auto& h : failure.headers()) reply.headers.push_back(h);
  return reply;
}

// The reply of a failure with the text an operator chose for it; the built-in text when the
// override cannot be read.
Reply failureReply(Database& db, const ApiFailure& failure, const std::string& requestId) {
  try {
    return failureReply(errors::withEffectiveText(db, failure), requestId);
  } catch (const std::exception& e) {
    std::cerr << "devapi: error text override unreadable: " << e.what() << "\n";
    return failureReply(failure, requestId);
  }
}

// Checks key id, freshness and reuse of a sealed request before it is opened.
void checkSealedRequest(App& app, const Request& request) {
  const auto headers = readSealedHeaders(request);
  if (headers.version != "1") {
    throw badRequest("API_ENCRYPTION_INVALID", "不支持的加密协议版本");
  }
  if (headers.keyId != app.keyring().kid()) {
    throw badRequest("API_ENCRYPTION_KEY_ID_INVALID", "加密密钥已更新，请重新读取加密配置");
  }
  const auto now = app.clock().nowMs();
  std::int64_t stamp = 0;
  try {
    std::size_t used = 0;
    // stoll alone accepts trailing text. Comparing `used` with the length refuses "123abc", and
    // non-numeric or out-of-range text lands in the same catch.
    stamp = std::stoll(headers.timestamp, &used);
    if (used != headers.timestamp.size()) throw std::invalid_argument("timestamp");
  } catch (const std::exception&) {
    throw badRequest("API_ENCRYPTION_INVALID", "加密请求时间戳无效");
  }
  // With now = 1,000,000 ms, stamps from 700,000 to 1,300,000 pass.
  if (stamp < now - kSealFreshnessMs || stamp > now + kSealFreshnessMs) {
    throw badRequest("API_ENCRYPTION_EXPIRED", "加密请求已过期，请校准时间后重试");
  }
  if (headers.requestId.size() > 128) {
    throw badRequest("API_ENCRYPTION_INVALID", "加密请求编号无效");
  }
  auto& db = app.db();
  // Ids older than ten minutes are purged first. A request whose id is that old also fails the
  // freshness check, so purging it cannot let a reused id through.
  db.run("DELETE FROM crypto_request_ids WHERE seen_at < ?", now - 2 * kSealFreshnessMs);
  // This only checks for reuse; dispatch records the id after the body is opened.
  if (db.scalar("SELECT 1 FROM crypto_request_ids WHERE request_id = ?", headers.requestId)) {
    throw badRequest("API_ENCRYPTION_EXPIRED", "加密请求编号已使用，请重新发起请求");
  }
}

}  // namespace

bool isAllowed(const Access& access, const Actor& actor) {
  // The super-admin flag is tested before the codes, and an empty code list admits any signed-in
  // actor. Actor::has treats "*" as holding every code.
  if (access.superAdminOnly && !actor.superAdmin) return false;
  if (access.codes.empty()) return true;
  if (access.any) {
    return std::any_of(access.codes.begin(), access.codes.end(),
                       [&](const std::string& c) { return actor.has(c); });
  }
  return std::all_of(access.codes.begin(), access.codes.end(),
                     [&](const std::string& c) { return actor.has(c); });
}

const Actor& Context::user() const {
  // Throws 401 when the request carried no bearer token that resolved to an actor.
  if (!actor) throw unauthorized();
  return *actor;
}

CommandScope Context::commandScope() {
  const auto& actor = user();
  return CommandScope{db,        afterCommit,        actor.userId, actor.displayName,
                      requestId, app.clock().nowMs()};
}

const std::string& Context::param(const std::string& name) const {
  auto it = params.find(name);
  if (it == params.end()) throw badRequest("VALIDATION_ERROR", "缺少路径参数 " + name);
  return it->second;
}

const std::string& Context::onlyParam() const {
  // Refuses routes with zero path parameters or with several, so this only fits one-parameter
  // routes.
  if (params.size() != 1) throw badRequest("VALIDATION_ERROR", "路径参数不正确");
  return params.begin()->second;
}

void ExchangeJournal::add(ExchangeRecord record) {
  constexpr std::size_t kKept = 256;
  std::lock_guard guard(mutex_);
  // Keeps at most 256 records and drops the oldest first.
  if (records_.size() >= kKept) records_.erase(records_.begin());
  records_.push_back(std::move(record));
}

std::vector<ExchangeRecord> ExchangeJournal::recent(const std::string& operationId) const {
  std::lock_guard guard(mutex_);
  std::vector<ExchangeRecord> out;
  for (const auto& r : records_) {
    // An empty operationId returns every record kept.
    if (operationId.empty() || r.operationId == operationId) out.push_back(r);
  }
  return out;
}

Dispatcher::Dispatcher(App& app) : app_(app) {}

void Dispatcher::add(const std::string& key, Handler handler) {
  if (!app_.operations().byKey(key)) {
    throw std::runtime_error("a handler is registered for \"" + key +
                             "\", which is not a key of the operation catalogue "
                             "(contract/operations.json)");
  }
  handlers_[key] = std::move(handler);
}

void Dispatcher::delayOnce(const std::string& operationId, std::int64_t milliseconds) {
  std::lock_guard guard(delaysMutex_);
  delays_[operationId] = milliseconds;
}

std::optional<std::int64_t> Dispatcher::takeDelay(const std::string& operationId) {
  std::lock_guard guard(delaysMutex_);
  const auto it = delays_.find(operationId);
  // A delay is consumed by the first request that takes it; later requests run without it.
  if (it == delays_.end()) return std::nullopt;
  const auto ms = it->second;
  delays_.erase(it);
  return ms;
}

Reply Dispatcher::handle(Request request) {
  const auto requestId = newUuid();
  Reply reply;
  try {
    reply = dispatch(request, requestId);
  } catch (const ApiFailure& failure) {
    // The operator's text for the error is read on a pooled read connection. If the lease cannot
    // be acquired, the built-in text is used.
    try {
      auto lease = app_.reads().acquire();
      reply = failureReply(lease.db(), failure, requestId);
    } catch (const std::exception&) {
      reply = failureReply(failure, requestId);
    }
  } catch (const std::exception& e) {
    std::cerr << "devapi: request " << requestId << " failed: " << e.what() << "\n";
    reply =
        failureReply(ApiFailure(500, "INTERNAL_ERROR", "服务暂时不可用，请稍后重试"), requestId);
  }
  // These headers are added after the body is built, so they appear on success, failure and
  // replayed replies alike.
  reply.headers.emplace_back("Date", httpDate(app_.clock().nowMs()));
  reply.headers.emplace_back("X-Request-Id", requestId);
  reply.headers.emplace_back("Cache-Control", "no-store");
  // The route is matched again on the parsed path; a request that matched no operation gets no
  // journal record.
  if (const auto match = app_.operations().match(request.method, request.path); match.operation) {
    journal_.add(ExchangeRecord{match.operation->operationId, request.method,
                                isSealedRequest(request), reply.status, app_.clock().nowMs()});
  }
  return reply;
}

Reply Dispatcher::refuse(const ApiFailure& failure) {
  const auto requestId = newUuid();
  // Unlike handle, this adds no Cache-Control header and writes no journal record.
  auto reply = failureReply(failure, requestId);
  reply.headers.emplace_back("Date", httpDate(app_.clock().nowMs()));
  reply.headers.emplace_back("X-Request-Id", requestId);
  return reply;
}

Reply Dispatcher::dispatch(Request& request, const std::string& requestId) {
  if (!parseTarget(request.target, request.path, request.query)) {
    throw badRequest("INVALID_URL", "请求地址无效");
  }
  const auto match = app_.operations().match(request.method, request.path);
  if (!match.operation) {
    // A path known under another method gets 405 and an unknown path gets 404. A catalogued
    // operation with no registered handler gets 501.
    if (match.pathKnown) {
      throw ApiFailure(405, "METHOD_NOT_ALLOWED", "请求方法不受支持，请确认后端版本与接口地址");
    }
    throw notFound("ROUTE_NOT_FOUND", "请求的资源不存在");
  }
  const auto& operation = *match.operation;
  const auto handlerIt = handlers_.find(operation.key);
  if (handlerIt == handlers_.end()) {
    throw ApiFailure(501, "OPERATION_NOT_IMPLEMENTED", "该接口尚未在开发服务中实现",
                     Json{{"operationId", operation.operationId}});
  }
  const Handler& handler = handlerIt->second;

  std::optional<std::string> idemKey;
  if (isWrite(request.method)) {
    // Only write methods read the key, so it is ignored on GET. The trimmed key must be 1 to 128
    // characters long.
    if (auto key = request.header("idempotency-key")) {
      const auto trimmed = trim(*key);
      if (trimmed.empty() || trimmed.size() > 128) {
        throw badRequest("IDEMPOTENCY_KEY_INVALID", "Idempotency-Key 无效");
      }
      idemKey = trimmed;
    }
  }
  // The claim is keyed by operation and key but not by actor, so any two requests sending the same
  // key to the same operation at the same time collide with 409. The claim stays in `claim` until
  // dispatch returns.
  const auto claim = idemKey ? inFlight_.tryClaim(operation.operationId + "\n" + *idemKey)
                             : std::optional<InFlightKeys::Claim>();
  if (idemKey && !claim) {
    throw conflict("IDEMPOTENCY_IN_PROGRESS", "相同请求正在处理中，请稍后查看结果");
  }
  // The test delay runs after the claim and before the server lock is taken. A concurrent retry
  // therefore meets the held claim while other requests keep running.
  if (const auto delay = takeDelay(operation.operationId)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(*delay));
  }

  // Reads run side by side, each on a read-only connection of its own and one snapshot;
  // everything that writes (a sealed request records its id) runs alone on the writer.
  const bool readOnly = request.method == "GET" && !handler.writes && !isSealedRequest(request);
  // The lock is deferred so that read-only requests never take the server mutex. Its address is
  // passed into Context for unlocked().
  std::unique_lock lock(app_.mutex(), std::defer_lock);
  std::optional<ReadPool::Lease> lease;
  if (readOnly) {
    lease.emplace(app_.reads().acquire());
  } else {
    lock.lock();
  }
  auto& db = readOnly ? lease->db() : app_.db();
  const auto now = app_.clock().nowMs();

  // Sealed exchange: opened here so handlers only ever see the plain body.
  std::optional<SealedContext> sealed;
  std::string plainBody = request.body;
  // A sealed request is checked and opened before any body parsing. Its id is then inserted on the
  // writer connection, so reuse within the window is refused.
  if (isSealedRequest(request)) {
    checkSealedRequest(app_, request);
    sealed = openSealedRequest(request, operation.operationId, app_.keyring().key(), plainBody);
    db.run("INSERT INTO crypto_request_ids (request_id, seen_at) VALUES (?, ?)", sealed->requestId,
           now);
  } else if (operation.operationId == kAlwaysSealedOperation ||
             encryptionRequired(db, operation.operationId)) {
    throw ApiFailure(426, "API_ENCRYPTION_REQUIRED", "接口需要启用加密协议",
                     Json{{"operationId", operation.operationId}});
  }

  auto finish = [&](Reply plain) {
    // A 204 reply has no body and goes out unsealed. Every other reply to a sealed request, errors
    // included, is sealed.
    if (sealed && plain.status != 204) return sealReply(*sealed, plain);
    return plain;
  };

  try {
    Context ctx{app_,      db, request, operation, match.params, nullptr, std::nullopt,
                requestId, {}, &lock,   {}};
    // rawBody handlers get request.body untouched and ctx.body stays null; an empty body also
    // leaves ctx.body null.
    if (!plainBody.empty() && !handler.rawBody) {
      // Parsing without exceptions yields a discarded value on bad JSON, which is reported as
      // INVALID_JSON rather than through the generic Json::exception path.
      ctx.body = Json::parse(plainBody, nullptr, false);
      if (ctx.body.is_discarded()) {
        throw badRequest("INVALID_JSON", "请求正文不是有效的 JSON");
      }
      if (!ctx.body.is_object()) throw badRequest("INVALID_BODY", "请求正文必须是 JSON 对象");
    }
    if (auto token = bearerToken(request)) {
      // The token is resolved on public operations too, so they can still see who is calling.
      ctx.actor = actorForAccessToken(db, now, *token);
    }
    if (handler.access.authenticated) {
      // A missing or unresolved sign-in gets 401. A signed-in actor without the required codes
      // gets 403, with the rule in the details.
      if (!ctx.actor) throw unauthorized();
      if (!isAllowed(handler.access, *ctx.actor)) {
        throw forbidden(Json{{"required", handler.access.codes},
                             {"mode", handler.access.any ? "any" : "all"},
                             {"superAdminOnly", handler.access.superAdminOnly}});
      }
    }

    // Only signed-in writes are kept for replay: sign-in replies carry secrets.
    const bool keepForReplay =
        idemKey && ctx.actor.has_value() && !handler.ownTransaction && !handler.secretReply;
    // Stored replies are scoped to the administrator's document id. keepForReplay needs an actor,
    // so the empty key is never stored under.
    const std::string actorKey = ctx.actor ? "admin:" + ctx.actor->documentId : "";
    auto hashed = plainBody;
    // Example: with replayIgnoredFields {"password"}, both {"name":"a","password":"x"} and
    // {"name":"a","password":"y"} hash as {"name":"a"}, so the second replays instead of
    // conflicting.
    if (!handler.replayIgnoredFields.empty() && ctx.body.is_object()) {
      auto kept = ctx.body;
      for (const auto& field : handler.replayIgnoredFields) kept.erase(field);
      hashed = kept.dump();
    }
    const auto bodyHash = sha256Hex(hashed);
    if (keepForReplay) {
      // The same actor, operation and key with the same body hash replays the stored reply; a
      // different hash gets 422 IDEMPOTENCY_KEY_REUSED.
      const auto stored = findStoredReply(db, actorKey, operation.operationId, *idemKey);
      switch (decideIdempotency(stored, bodyHash)) {
        case IdempotencyDecision::Replay: {
          Reply replay;
          replay.status = stored->status;
          replay.contentType = stored->contentType;
          replay.body = stored->body;
          replay.headers.emplace_back("Idempotent-Replayed", "true");
          // A replay runs no handler and opens no transaction; for a sealed request it is sealed
          // again.
          return finish(std::move(replay));
        }
        case IdempotencyDecision::Conflict:
          throw unprocessable("IDEMPOTENCY_KEY_REUSED", "该幂等键已用于不同的请求内容",
                              Json{{"operationId", operation.operationId}});
        case IdempotencyDecision::Run:
          break;
      }
    }

    std::optional<Transaction> tx;
    if (!handler.ownTransaction) {
      // ownTransaction handlers manage their own transactions. Read-only requests get a read
      // transaction over one snapshot.
      tx.emplace(db, readOnly ? Transaction::Kind::Read : Transaction::Kind::Write);
    }
    Result result = handler.run(ctx);
    Reply plain;
    if (result.failure) {
      // A failure returned in the Result, unlike a thrown one, still reaches storeReply and
      // commit. Its side effects therefore persist, and a retry with the same key replays the
      // refusal.
      plain = failureReply(db, *result.failure, requestId);
    } else if (result.status == 204) {
      plain.status = 204;
      plain.contentType.clear();
    } else if (result.file) {
      plain.status = result.status;
      plain.contentType = std::move(result.file->contentType);
      plain.body = std::move(result.file->bytes);
    } else {
      plain = jsonReply(result.status, successBody(result.data, result.meta, requestId));
    }
    for (auto& h : ctx.replyHeaders) plain.headers.push_back(h);
    // 5xx replies are not stored, so a retry with the same key runs the handler again.
    if (keepForReplay && plain.status < 500) {
      // keepForReplay excludes ownTransaction, so tx exists here. The stored reply is written
      // inside the same transaction as the handler's changes.
      storeReply(db, actorKey, operation.operationId, *idemKey,
                 StoredReply{bodyHash, plain.status, plain.contentType, plain.body}, now);
    }
    if (tx) tx->commit();
    // Realtime events go out only after the commit; if commit throws, they are skipped.
    ctx.afterCommit.run();
    return finish(std::move(plain));
  } catch (const ApiFailure& failure) {
    return finish(failureReply(db, failure, requestId));
  } catch (const Json::exception&) {
    // A JSON type or access error raised inside the handler becomes a generic 400.
    return finish(failureReply(db, badRequest("VALIDATION_ERROR", "请求参数不正确"), requestId));
  }
}

}  // namespace krov::devapi
