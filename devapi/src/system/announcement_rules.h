#pragma once
// Pure rules of announcements: the editor's checks and the state machine.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "http/api_failure.h"

namespace krov::devapi {

inline constexpr std::size_t kAnnouncementPayloadMaxBytes = 8192;

struct AnnouncementFields {
  std::string audience;  // ALL | OWNER | SERVICE_PROVIDER | ADMIN
  std::string title;
  std::string summary;
  Json payload;          // an object
  std::string priority;  // LOW | NORMAL | HIGH
  std::optional<std::int64_t> expiresAtMs;
};

// The fields of a create or update body, checked in the editor's order (title, summary,
// payload, expiry); the first failure is a 400 with the editor's text.
AnnouncementFields announcementFields(const Json& body, std::int64_t nowMs);

// What an announcement in `status` offers: EDIT, PUBLISH, CANCEL.
std::vector<std::string> announcementActions(std::string_view status);
std::optional<ApiFailure> editRefusal(std::string_view status);
std::optional<ApiFailure> publishRefusal(std::string_view status,
                                         std::optional<std::int64_t> expiresAtMs,
                                         std::int64_t nowMs);
std::optional<ApiFailure> cancelRefusal(std::string_view status);

// Announcements reach the console's inbox when published, unexpired and meant for everyone or
// for admins.
bool reachesAdminInbox(std::string_view status, std::string_view audience,
                       std::optional<std::int64_t> expiresAtMs, std::int64_t nowMs);

}  // namespace krov::devapi
