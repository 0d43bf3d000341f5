#pragma once
// Upload sessions: started by an admin, the file sent straight to a signed storage address,
// completed, then validated in the background into an asset.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/exchange.h"
#include "materials/asset_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::materials {

// The storage address files are sent to: this prefix and the upload id.
inline constexpr const char* kStoragePathPrefix = "/kr-esports-storage/materials/";
// The one origin whose pages may send files there and read stored bytes.
inline constexpr const char* kConsoleOrigin = "krov://app";

struct UploadStart {
  std::string originalFilename;
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::int64_t> folderId;
  std::vector<std::string> tags;
};

// Checks the type and the kind's size limit, opens the session and returns
// {uploadId, url, fields, expiresAt}.
Json startUpload(const CommandScope& scope, const std::string& origin, const UploadStart& start);

// Answers the POST of a storage address: the signed fields, the expiry, the session still
// waiting for its file, and the declared size. The stored bytes wait for validation.
Reply receiveUploadedFile(Database& db, const Request& request, std::int64_t nowMs);

// The session as the console polls it: {uploadId, status, materialAsset, failure}.
Json uploadStatus(const AssetReader& reader, const std::string& uploadId, std::int64_t userId,
                  std::int64_t nowMs);

// Marks a received session for validation; returns true when a validation job must be queued.
// Refused before the file arrived (409) and once the session expired (409).
bool completeUpload(Database& db, const std::string& uploadId, std::int64_t userId,
                    std::int64_t nowMs);

// Validates one session waiting for it (unless validation is held): the content check, size,
// SHA-256, kind and picture size, then the asset (ACTIVE, private, v1) or the failure.
// Returns false when it left the session waiting.
bool validateUpload(Database& db, const std::string& uploadId, std::int64_t nowMs);

// Sessions waiting for validation (after a restart, or when a hold is released).
std::vector<std::string> uploadsAwaitingValidation(Database& db);

// Test control: while held, validation leaves sessions waiting.
void setValidationHeld(Database& db, bool held);
bool validationHeld(Database& db);

// HMAC-SHA256 of the session's fields, hex; exposed for tests.
std::string uploadSignature(const std::string& secret, const std::string& uploadId,
                            std::int64_t expiresAtSeconds, std::int64_t sizeBytes,
                            const std::string& mimeType);

}  // namespace krov::devapi::materials
