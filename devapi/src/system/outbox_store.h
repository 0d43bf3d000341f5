#pragma once
// The outbox of business events (orders, payments, notifications) and its delivery: pending
// events are published; an event whose delivery keeps failing is marked DEAD once it has used
// its attempts, and stays there until an operator puts it back into the queue.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/api_failure.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::outbox {

extern const VersionedTable kOutboxEvents;

// The event as the operations center lists it, or none.
std::optional<Json> findEvent(Database& db, const std::string& documentId);

struct DeadPage {
  Json items;
  std::int64_t total = 0;
};
// Dead events, most recently failed first; `eventType` matches exactly when given.
DeadPage deadEvents(Database& db, const std::optional<std::string>& eventType, std::int64_t offset,
                    std::int64_t limit);
// How many events wait for an operator (the home page's to-do).
std::int64_t countDeadEvents(Database& db);

// Only a dead event can be retried.
std::optional<ApiFailure> retryRefusal(const std::string& status);

// How many attempts an event type gets: payment events their own, larger allowance.
std::int64_t maximumAttempts(Database& db, const std::string& eventType);

// One pass of the delivery loop over the pending events: publishes each, or, for a type the
// test control makes fail, counts a failed attempt and marks the event DEAD at the maximum.
// Returns how many events it touched.
int deliverPending(Database& db, std::int64_t nowMs);

// Demo events of every family, some of them already dead.
void seedDemoOutbox(Database& db, std::int64_t nowMs);

}  // namespace krov::devapi::outbox
