#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace krov::devapi {

class App;

inline constexpr const char* kRealtimePath = "/admin/communication-center/v1/realtime";

void registerCommunicationHandlers(App& app);
// Consumes a ticket once; the admin's user id when it was live and the admin may still
// read the communication centre.
std::optional<std::int64_t> redeemRealtimeTicket(App& app, const std::string& ticket);

}  // namespace krov::devapi
