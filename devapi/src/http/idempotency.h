/*
 * Declares two layers of idempotency: InFlightKeys, a mutex-guarded set of keys whose request is
 * still running, and finished replies kept in the database per actor, operation id and key.
 * decideIdempotency turns a stored reply and a request body hash into one of three decisions.
 */
#pragma once
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "store/sqlite.h"

namespace krov::devapi {

// Keys whose first request is still running; a second arrival is refused with 409.
class InFlightKeys {
 public:
  // Holds one claimed key and releases it when destroyed; it keeps a raw pointer, so the
  // InFlightKeys must outlive every Claim.
  class Claim {
   public:
    Claim(InFlightKeys& owner, std::string key) : owner_(&owner), key_(std::move(key)) {}
    // Nulls the source's owner so only the moved-to Claim releases the key.
    Claim(Claim&& other) noexcept : owner_(other.owner_), key_(std::move(other.key_)) {
      other.owner_ = nullptr;
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
      if (owner_) owner_->release(key_);
    }

   private:
    InFlightKeys* owner_;
    std::string key_;
  };

  // nullopt when the key is already claimed.
  std::optional<Claim> tryClaim(const std::string& key);

 private:
  void release(const std::string& key);
  std::mutex mutex_;
  std::set<std::string> keys_;
};

struct StoredReply {
  std::string bodyHash;
  int status = 0;
  std::string contentType;
  std::string body;
};

enum class IdempotencyDecision { Run, Replay, Conflict };

IdempotencyDecision decideIdempotency(const std::optional<StoredReply>& stored,
                                      const std::string& bodyHash);

std::optional<StoredReply> findStoredReply(Database& db, const std::string& actor,
                                           const std::string& operationId, const std::string& key);
void storeReply(Database& db, const std::string& actor, const std::string& operationId,
                const std::string& key, const StoredReply& reply, std::int64_t nowMs);

}  // namespace krov::devapi
