#pragma once
// Pure rules of the material library: what may be uploaded, how long archives last, where a
// folder may move, what an upload session reads as.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "http/api_failure.h"

namespace krov::devapi::materials {

inline constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// Archived assets can be restored for this long, then they are purged.
inline constexpr std::int64_t kRestoreWindowMs = 30 * kDayMs;
// An upload session must be sent and completed within this time of its start.
inline constexpr std::int64_t kUploadSessionMs = 15 * 60 * 1000;
inline constexpr std::size_t kMaxTags = 10;
inline constexpr std::size_t kMaxTagLength = 32;

// The declared type as the library compares it: trimmed, lower case, parameters dropped.
std::string normalizedMime(std::string_view declared);
// "IMAGE", "VIDEO", "AUDIO", "PDF" or "TEXT" for an allowed type; nullopt for any other.
std::optional<std::string> kindOfMime(std::string_view mime);
// The largest file of a kind, in bytes.
std::int64_t sizeLimitOf(std::string_view kind);
// The file-name extension in lower case ("" when none).
std::string extensionOf(std::string_view filename);

// The tag names of a request: strings, trimmed, empty ones and repeats dropped, the first ten
// kept; a name longer than the limit or a value that is not a string is refused.
std::vector<std::string> tagNames(const Json& tags);

// Restoring is refused once the archive is older than the window (the caller then purges).
std::optional<ApiFailure> restoreRefusal(std::int64_t archivedAtMs, std::int64_t nowMs);
bool restoreWindowPassed(std::int64_t archivedAtMs, std::int64_t nowMs);

// What an asset in `status` offers the console.
std::vector<std::string> assetActions(std::string_view status);
// A change of an asset: archived ones are not made public, and archive/restore need the
// opposite status.
std::optional<ApiFailure> publishRefusal(std::string_view status);
std::optional<ApiFailure> archiveRefusal(std::string_view status);
std::optional<ApiFailure> restoreStatusRefusal(std::string_view status);

// Moving `folderId` under `parentChain` (the new parent, its parent, … up to the top) is refused
// when the chain holds the folder itself.
std::optional<ApiFailure> folderParentRefusal(std::string_view folderId,
                                              const std::vector<std::string>& parentChain);

// The status an upload session reads as: a session not completed in time is "EXPIRED".
// Stored states: PENDING (waiting for the file), RECEIVED, VALIDATING, COMPLETED, FAILED.
std::string uploadStatusAt(std::string_view stored, std::int64_t expiresAtMs, std::int64_t nowMs);

}  // namespace krov::devapi::materials
