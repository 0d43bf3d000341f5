/*
 * Tracks in-flight idempotency keys in memory and keeps finished replies in the
 * idempotency_records table. A claim marks a key busy for the length of one request. The stored
 * reply, found by actor, operation and key, decides whether a later retry replays, conflicts or
 * runs.
 */
#include "http/idempotency.h"

namespace krov::devapi {

std::optional<InFlightKeys::Claim> InFlightKeys::tryClaim(const std::string& key) {
  std::lock_guard lock(mutex_);
  // The insert fails for a key already held, so a second concurrent claim gets nullopt.
  if (!keys_.insert(key).second) return std::nullopt;
  return std::optional<Claim>(std::in_place, *this, key);
}

void InFlightKeys::release(const std::string& key) {
  std::lock_guard lock(mutex_);
  keys_.erase(key);
}

IdempotencyDecision decideIdempotency(const std::optional<StoredReply>& stored,
                                      const std::string& bodyHash) {
  if (!stored) return IdempotencyDecision::Run;
  // Only the body hash is compared; the stored status and body play no part in the decision.
  return stored->bodyHash == bodyHash ? IdempotencyDecision::Replay : IdempotencyDecision::Conflict;
}

std::optional<StoredReply> findStoredReply(Database& db, const std::string& actor,
                                           const std::string& operationId, const std::string& key) {
  auto st = db.prepare(
      "SELECT body_hash, status, content_type, body FROM idempotency_records "
      "WHERE actor = ? AND operation_id = ? AND idem_key = ?");
  st.bindAll(actor, operationId, key);
  // No row means this actor never used the key for this operation, which decideIdempotency turns
  // into Run.
  if (!st.next()) return std::nullopt;
  return StoredReply{st.text("body_hash"), static_cast<int>(st.integer("status")),
                     st.text("content_type"), st.text("body")};
}

void storeReply(Database& db, const std::string& actor, const std::string& operationId,
                const std::string& key, const StoredReply& reply, std::int64_t nowMs) {
  db.run(
      "INSERT INTO idempotency_records "
      "(actor, operation_id, idem_key, body_hash, status, content_type, body, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      actor, operationId, key, reply.bodyHash, reply.status, reply.contentType, reply.body, nowMs);
}

}  // namespace krov::devapi
