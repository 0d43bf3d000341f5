#pragma once
#include <cstdint>
#include <string>

#include "core/json.h"
#include "store/sqlite.h"

namespace krov::devapi {

class App;
struct Context;

// Dictionaries, health, to-dos and the notification inbox.
void registerSystemHandlers(App& app);
void registerDictionaryHandlers(App& app);
void registerNotificationHandlers(App& app);

// The notification record as the inbox and the realtime events carry it, for one reader.
Json notificationJson(Database& db, std::int64_t notificationRowId, std::int64_t readerUserId);
// Creates a personal notification; "notification.created" goes to the recipient's sockets once
// the request's transaction has committed.
Json createPersonalNotification(Context& ctx, std::int64_t userId, const Json& fields);
// Seeded announcement rows gain their number, audience and publish time (idempotent).
void adoptSeededAnnouncements(Database& db);

}  // namespace krov::devapi
