#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "http/api_failure.h"
#include "http/exchange.h"
#include "http/idempotency.h"
#include "http/operations.h"
#include "store/versioned.h"

namespace krov::devapi {

class App;

// The signed-in administrator behind a request.
struct Actor {
  std::int64_t userId = 0;
  std::string documentId;
  std::string email;
  std::string displayName;
  std::set<std::string> permissions;
  bool superAdmin = false;
  std::int64_t sessionId = 0;

  bool has(const std::string& code) const {
    return permissions.count("*") > 0 || permissions.count(code) > 0;
  }
};

// Who may call an operation.
struct Access {
  bool authenticated = true;
  std::vector<std::string> codes;
  bool any = false;  // any of codes instead of all
  bool superAdminOnly = false;

  static Access publicAccess() { return Access{false, {}, false, false}; }
  static Access signedIn() { return Access{}; }
  static Access allOf(std::vector<std::string> codes) { return Access{true, std::move(codes)}; }
  static Access anyOf(std::vector<std::string> codes) {
    return Access{true, std::move(codes), true};
  }
};

// true when the actor passes the rule (the permission check of every operation).
bool isAllowed(const Access& access, const Actor& actor);

struct Context {
  App& app;
  // The connection of this request: the writer for writes, a read-only one for reads.
  Database& db;
  const Request& request;
  const Operation& operation;
  std::map<std::string, std::string> params;
  Json body;  // parsed (and opened) JSON body, null when none
  std::optional<Actor> actor;
  std::string requestId;
  HeaderList replyHeaders;
  // The server lock this request holds; see Handler::ownTransaction.
  std::unique_lock<std::mutex>* lock = nullptr;
  // Realtime events of this request: sent once its transaction has committed.
  AfterCommit afterCommit;

  // Runs slow work that touches no shared state (password hashing) without the server lock.
  // Only for handlers with ownTransaction: no statement or transaction may be open meanwhile.
  template <typename F>
  auto unlocked(F work) {
    lock->unlock();
    struct Relock {
      std::unique_lock<std::mutex>* l;
      ~Relock() { l->lock(); }
    } relock{lock};
    return work();
  }

  const Actor& user() const;
  // The signed-in actor's write scope for a Command.
  CommandScope commandScope();
  const std::string& param(const std::string& name) const;
  // The one path parameter of the route, whatever the contract names it.
  const std::string& onlyParam() const;
};

// A reply that is a file rather than an envelope (exports, stored files).
struct FileBody {
  std::string contentType;
  std::string bytes;
};

struct Result {
  int status = 200;
  Json data;
  Json meta;
  std::optional<ApiFailure> failure;  // a refusal whose side effects still count
  std::optional<FileBody> file;

  static Result noContent() { return Result{204, nullptr, nullptr, std::nullopt, std::nullopt}; }
  static Result of(Json data, Json meta = nullptr) {
    return Result{200, std::move(data), std::move(meta), std::nullopt, std::nullopt};
  }
};

struct Handler {
  Access access;
  std::function<Result(Context&)> run;
  // The handler opens its own transactions (and may release the lock between them);
  // such operations are never kept for idempotent replay.
  bool ownTransaction = false;
  // The handler reads request.body itself (file uploads); it is not parsed as JSON.
  bool rawBody = false;
  // A GET that writes (an audit record, a signing key made on first use) runs as a write.
  bool writes = false;

  // The reply carries a secret shown once (a registration token): it is never kept for an
  // idempotent replay, so the store never holds it in the clear.
  bool secretReply = false;

  // Body fields left out when a retry is matched with its first request (a retyped password):
  // the same key with otherwise the same body replays.
  std::vector<std::string> replayIgnoredFields = {};

  static Handler secret(Access access, std::function<Result(Context&)> run) {
    Handler handler{std::move(access), std::move(run)};
    handler.secretReply = true;
    return handler;
  }

  static Handler writingRead(Access access, std::function<Result(Context&)> run) {
    Handler handler{std::move(access), std::move(run)};
    handler.writes = true;
    return handler;
  }
};

// The recent exchanges, newest last, so tests can tell how an operation travelled.
struct ExchangeRecord {
  std::string operationId;
  std::string method;
  bool sealed = false;
  int status = 0;
  std::int64_t atMs = 0;
};

class ExchangeJournal {
 public:
  void add(ExchangeRecord record);
  std::vector<ExchangeRecord> recent(const std::string& operationId) const;

 private:
  mutable std::mutex mutex_;
  std::vector<ExchangeRecord> records_;
};

class Dispatcher {
 public:
  explicit Dispatcher(App& app);
  // Registers the handler of a catalogue key ("ordersList"); a key the operation table does not
  // hold stops the start-up, so a typo never leaves an operation quietly unserved.
  void add(const std::string& key, Handler handler);
  Reply handle(Request request);
  // An error reply for a request refused before it reached the dispatcher.
  Reply refuse(const ApiFailure& failure);
  const ExchangeJournal& journal() const { return journal_; }
  // Test control: the next request of the operation waits this long once its idempotency key
  // is claimed, outside the server lock (a client's timeout against a slow write).
  void delayOnce(const std::string& operationId, std::int64_t milliseconds);

 private:
  std::optional<std::int64_t> takeDelay(const std::string& operationId);
  Reply dispatch(Request& request, const std::string& requestId);
  App& app_;
  std::unordered_map<std::string, Handler> handlers_;  // by catalogue key
  InFlightKeys inFlight_;
  ExchangeJournal journal_;
  std::mutex delaysMutex_;
  std::map<std::string, std::int64_t> delays_;
};

}  // namespace krov::devapi
