#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "http/operations.h"
#include "store/sqlite.h"

namespace krov::devapi {

class App;
struct Context;

// Dictionaries, health, to-dos and the notification inbox.
void registerSystemHandlers(App& app);
void registerDictionaryHandlers(App& app);
void registerNotificationHandlers(App& app);
// The operations center (user lookup, dead outbox events) and the audit log.
void registerOperationsHandlers(App& app);
void registerAuditLogHandlers(App& app);
// A few audit records of the demo store's past, so a fresh console shows a real log.
void seedDemoAuditLog(Database& db, std::int64_t nowMs);
// Bulk audit records for benchmarks (KROV_DEVAPI_BENCH_AUDIT_RECORDS).
void seedBenchAuditLogFromEnvironment(Database& db, std::int64_t nowMs);
// Test control: make an event type fail, run one delivery pass.
void addOutboxTestControlRoutes(OperationTable& table);
void registerOutboxTestControlHandlers(App& app);

// The notification record as the inbox and the realtime events carry it, for one reader.
Json notificationJson(Database& db, std::int64_t notificationRowId, std::int64_t readerUserId);
// Creates a personal notification; "notification.created" goes to the recipient's sockets once
// the request's transaction has committed.
Json createPersonalNotification(Context& ctx, std::int64_t userId, const Json& fields);
// Seeded announcement rows gain their number, audience and publish time (idempotent).
void adoptSeededAnnouncements(Database& db);

}  // namespace krov::devapi
