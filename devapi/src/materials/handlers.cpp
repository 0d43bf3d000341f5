/*
 * HTTP handlers for the material library: asset listing, editing, archiving and restoring, signed
 * and public file access, folders, tags and the upload flow, plus their registration on the
 * dispatcher. Edits of existing assets and folders go through Command, which loads the row, checks
 * expectedVersion, updates the row and writes the audit record. Completing an upload schedules
 * validation on a shared DeferredJobs queue only after the request commits. Each queued job takes
 * the app mutex and its own transaction. Storage upload, preflight and public file routes need no
 * sign-in, and addRoutes adds them to the operation table.
 */
#include "materials/handlers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>

#include "app.h"
#include "core/deferred_jobs.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/multipart.h"
#include "http/public_origin.h"
#include "materials/asset_store.h"
#include "materials/folder_store.h"
#include "materials/material_rules.h"
#include "materials/upload_store.h"
#include "orders/file_access.h"
#include "scenario/handlers.h"
#include "store/where.h"

namespace krov::devapi::materials {
namespace {

// Reading needs either the read or the manage permission. Writing needs manage.
const Access kRead = Access::anyOf({"material-library.read", "material-library.manage"});
const Access kManage = Access::allOf({"material-library.manage"});
// Validation waits this long after completing, so the console sees it in progress.
constexpr std::chrono::milliseconds kValidationDelay{400};

// Public URLs in asset JSON are built from the request's public origin.
AssetReader readerOf(Context& ctx) { return AssetReader{ctx.db, publicOrigin(ctx)}; }

// Trims the query value. A missing or blank value gives nullopt, so an empty filter counts as no
// filter.
std::optional<std::string> textFilter(const Context& ctx, const char* name) {
  auto value = ctx.request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// A blank value counts as absent. Any other value outside allowed is a 400 that names the
// parameter.
std::optional<std::string> oneOf(const Context& ctx, const char* name,
                                 std::initializer_list<const char*> allowed) {
  auto value = textFilter(ctx, name);
  if (!value) return value;
  for (const auto* a : allowed) {
    if (*value == a) return value;
  }
  throw badRequest("VALIDATION_ERROR", std::string("参数 ") + name + " 无效",
                   Json{{"field", name}});
}

// An absent or null field gives nullopt, and so does text that trims to empty, which clears the
// field on update. The max limit counts code points after trimming.
std::optional<std::string> optionalText(const BodyFields& f, const char* name, std::size_t max) {
  if (!f.has(name) || f.raw(name).is_null()) return std::nullopt;
  auto value = f.optionalString(name, 100000);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  if (codePointCount(trimmed) > max) {
    throw badRequest("VALIDATION_ERROR", std::string("参数 ") + name + " 过长",
                     Json{{"field", name}});
  }
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// The title is required, trimmed, and must be 1 to 120 code points long.
std::string requiredTitle(const BodyFields& f) {
  const auto title = trim(f.requiredString("title", 2000));
  if (title.empty() || codePointCount(title) > 120) {
    throw badRequest("VALIDATION_ERROR", "素材标题需为 1～120 个字符", Json{{"field", "title"}});
  }
  return title;
}

// The validation queue lives as long as the handlers that use it, that is until the dispatcher
// goes, which happens before the store and the lock it uses.
using Jobs = std::shared_ptr<DeferredJobs>;

// The job captures app by reference and copies uploadId. It runs on the queue after
// kValidationDelay, takes the app mutex, and commits validation in its own transaction.
void queueValidation(App& app, DeferredJobs& jobs, const std::string& uploadId) {
  jobs.after(kValidationDelay, [&app, uploadId] {
    std::unique_lock lock(app.mutex());
    Transaction tx(app.db());
    validateUpload(app.db(), uploadId, app.clock().nowMs());
    tx.commit();
  });
}

// --- assets ---

Result listAssetsHandler(Context& ctx) {
  // Filters come from query parameters. status and kind are checked against fixed lists, while
  // folderId, query and tags pass through after trimming.
  const auto page = parsePageRequest(ctx.request);
  AssetFilter filter{oneOf(ctx, "status", {"ACTIVE", "ARCHIVED"}), textFilter(ctx, "folderId"),
                     oneOf(ctx, "kind", {"IMAGE", "VIDEO", "AUDIO", "PDF", "TEXT"}),
                     textFilter(ctx, "query"), textFilter(ctx, "tags")};
  // The total from listAssets feeds the page metadata.
  auto found = listAssets(readerOf(ctx), filter, page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result getAsset(Context& ctx) {
  auto asset = findAsset(readerOf(ctx), ctx.param("assetId"));
  if (!asset) throw notFound("MATERIAL_ASSET_NOT_FOUND", "素材不存在或已被清理");
  return Result::of(std::move(*asset));
}

// Partial update: a field absent from the body keeps its value from the loaded asset. Steps run in
// this order: load, version check, new values, publish check, row update, public token change,
// tags, then a reload for the response and the audit.
Result updateAsset(Context& ctx) {
  BodyFields f(ctx.body,
               {"expectedVersion", "title", "description", "folderId", "isPublic", "tags"});
  const auto reader = readerOf(ctx);
  Command command(ctx.commandScope(), kAssets, ctx.param("assetId"));
  // Command loads through this function, so before and after have the same JSON shape as getAsset.
  const auto read = [&reader](Database&, const std::string& id) { return findAsset(reader, id); };
  const auto before = command.load(read);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  const auto now = command.scope().nowMs;
  auto& db = command.db();
  // Whether title appears in the body decides if it is replaced. When it appears, it must be
  // valid.
  const auto title = f.has("title") ? requiredTitle(f) : before["title"].get<std::string>();
  // A description sent as null or blank clears it. An absent one keeps the stored text.
  const auto description = f.has("description")
                               ? optionalText(f, "description", 2000)
                               : (before["description"].is_null()
                                      ? std::nullopt
                                      : std::optional(before["description"].get<std::string>()));
  // The asset JSON carries only the folder's documentId, so keeping the current folder means
  // looking up its row id again.
  std::optional<std::int64_t> folderId;
  if (f.has("folderId")) {
    folderId = folderOfRequest(db, f.raw("folderId"));
  } else if (!before["folder"].is_null()) {
    folderId = db.scalar("SELECT id FROM material_folders WHERE document_id = ?",
                         before["folder"]["documentId"].get<std::string>());
  }
  const bool wasPublic = before["isPublic"].get<bool>();
  const bool makePublic = f.has("isPublic") ? f.requiredBool("isPublic") : wasPublic;
  // Only a change from private to public is checked against the status. Staying public, or turning
  // publishing off, needs no check.
  if (makePublic && !wasPublic)
    command.require(publishRefusal(before["status"].get<std::string>()));
  command.update("title = ?, description = ?, folder_id = ?, updated_at = ?", title, description,
                 folderId, now);
  // The token and tag writes below key on the row id, not on the documentId.
  const auto rowId = *assetRowId(db, command.key());
  if (makePublic && !wasPublic) {
    // A fresh address each time: one shared before it was turned off stays dead.
    db.run("UPDATE material_assets SET public_token = ?, published_at = ? WHERE id = ?",
           newSecret(24), now, rowId);
  } else if (!makePublic && wasPublic) {
    // Turning publishing off clears both the token and its time, so findPublicFile stops serving
    // the old address.
    db.run("UPDATE material_assets SET public_token = NULL, published_at = NULL WHERE id = ?",
           rowId);
  }
  // Tags are replaced as a whole list, and only when the body sends them.
  if (f.has("tags")) setAssetTags(db, rowId, tagNames(f.raw("tags")), now);
  auto after = command.load(read);
  // The audit compares only the editable fields, with tags reduced to their names.
  auto summary = [](const Json& a) {
    Json tags = Json::array();
    for (const auto& t : a["tags"]) tags.push_back(t["name"]);
    return Json{{"title", a["title"]},   {"description", a["description"]},
                {"folder", a["folder"]}, {"isPublic", a["isPublic"]},
                {"tags", tags},          {"version", a["version"]}};
  };
  command.audit(AuditEntry{"MATERIAL", "MATERIAL_ASSET_UPDATED", "material-asset", "", std::nullopt,
                           summary(before), summary(after)});
  return Result::of(std::move(after));
}

// archiveRefusal decides from the status whether archiving is allowed. On success, archived_at and
// updated_at are both set to now.
Result archiveAsset(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion"});
  const auto reader = readerOf(ctx);
  Command command(ctx.commandScope(), kAssets, ctx.param("assetId"));
  const auto read = [&reader](Database&, const std::string& id) { return findAsset(reader, id); };
  const auto before = command.load(read);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  command.require(archiveRefusal(before["status"].get<std::string>()));
  const auto now = command.scope().nowMs;
  command.update("status = 'ARCHIVED', archived_at = ?, updated_at = ?", now, now);
  auto after = command.load(read);
  command.audit(AuditEntry{"MATERIAL", "MATERIAL_ASSET_ARCHIVED", "material-asset", "",
                           std::nullopt, Json{{"status", before["status"]}},
                           Json{{"status", after["status"]}}});
  return Result::of(std::move(after));
}

// Restores an archived asset unless restoreRefusal refuses it for the time since archiving. When
// refused, the asset is purged and audited, and the refusal is returned as a failure result
// instead of being thrown.
Result restoreAsset(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion"});
  const auto reader = readerOf(ctx);
  Command command(ctx.commandScope(), kAssets, ctx.param("assetId"));
  const auto read = [&reader](Database&, const std::string& id) { return findAsset(reader, id); };
  const auto before = command.load(read);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  command.require(restoreStatusRefusal(before["status"].get<std::string>()));
  const auto now = command.scope().nowMs;
  // An archivedAt that does not parse falls back to now, so the check sees zero time since
  // archiving.
  const auto archivedAt = msFromIso(before["archivedAt"].get<std::string>()).value_or(now);
  if (auto refusal = restoreRefusal(archivedAt, now)) {
    // Past the window the asset is purged, and the refusal still says so: the purge counts.
    auto& db = command.db();
    purgeAsset(db, *assetRowId(db, command.key()));
    command.audit(AuditEntry{"MATERIAL", "MATERIAL_ASSET_PURGED", "material-asset", "",
                             std::nullopt, Json{{"title", before["title"]}}, nullptr});
    Result result;
    result.failure = *refusal;
    return result;
  }
  command.update("status = 'ACTIVE', archived_at = NULL, updated_at = ?", now);
  auto after = command.load(read);
  command.audit(AuditEntry{"MATERIAL", "MATERIAL_ASSET_RESTORED", "material-asset", "",
                           std::nullopt, Json{{"status", before["status"]}},
                           Json{{"status", after["status"]}}});
  return Result::of(std::move(after));
}

// Only the original variant is accepted. An archived asset gets a 409. The grant is issued for the
// business file behind the asset, and each issuance is audited together with its variant.
Result accessUrl(Context& ctx) {
  const auto variant = ctx.request.queryValue("variant").value_or("original");
  if (variant != "original") {
    throw badRequest("VALIDATION_ERROR", "参数 variant 无效", Json{{"field", "variant"}});
  }
  auto& db = ctx.db;
  const auto& documentId = ctx.param("assetId");
  auto st = db.prepare("SELECT id, status FROM material_assets WHERE document_id = ?");
  st.bindAll(documentId);
  if (!st.next()) throw notFound("MATERIAL_ASSET_NOT_FOUND", "素材不存在或已被清理");
  const auto rowId = st.integer("id");
  if (st.text("status") != "ACTIVE") {
    throw conflict("MATERIAL_ASSET_ARCHIVED", "素材已归档，无法签发访问地址");
  }
  // Takes the time from the app clock, because this handler builds no Command scope.
  const auto now = ctx.app.clock().nowMs();
  const auto grant = orders::issueFileUrl(db, publicOrigin(ctx), assetFileId(db, rowId), now);
  recordAudit(db, ctx.user(),
              AuditEntry{"MATERIAL", "MATERIAL_ACCESS_URL_ISSUED", "material-asset", documentId,
                         std::nullopt, nullptr, Json{{"variant", variant}}},
              ctx.requestId, now);
  return Result::of(
      Json{{"url", grant.url}, {"expiresInSeconds", grant.expiresInSeconds}, {"variant", variant}});
}

// --- folders and tags ---

Result listFolders(Context& ctx) { return Result::of(FolderIndex::load(ctx.db).tree()); }

// A folder name is trimmed and must be 1 to 80 code points long.
std::string folderName(const BodyFields& f) {
  const auto name = trim(f.requiredString("name", 2000));
  if (name.empty() || codePointCount(name) > 80) {
    throw badRequest("VALIDATION_ERROR", "文件夹名称需为 1～80 个字符", Json{{"field", "name"}});
  }
  return name;
}

// Creates a folder at version 1 under parentId, or at the root when parentId is absent, null or
// ROOT. The sibling name check runs before the insert, and the audit records the folder as
// findFolder returns it.
Result createFolder(Context& ctx) {
  BodyFields f(ctx.body, {"name", "parentId", "sortOrder"});
  const auto scope = ctx.commandScope();
  auto& db = ctx.db;
  const auto name = folderName(f);
  const auto parentId = folderOfRequest(db, f.has("parentId") ? f.raw("parentId") : Json());
  // sortOrder defaults to 0 and must lie between -1,000,000 and 1,000,000.
  const auto sortOrder =
      f.has("sortOrder") ? f.requiredInteger("sortOrder", -1'000'000, 1'000'000) : 0;
  requireUniqueSiblingName(db, parentId, name, std::nullopt);
  const auto documentId = newDocumentId();
  db.run(
      "INSERT INTO material_folders (document_id, name, parent_id, sort_order, version, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?)",
      documentId, name, parentId, sortOrder, scope.nowMs, scope.nowMs);
  auto folder = findFolder(db, documentId);
  recordAudit(db, scope.actorId, scope.actorName,
              AuditEntry{"MATERIAL", "MATERIAL_FOLDER_CREATED", "material-folder", documentId,
                         std::nullopt, nullptr, *folder},
              scope.requestId, scope.nowMs);
  return Result::of(std::move(*folder));
}

// An absent parentId keeps the current parent. before holds that parent as a documentId, so
// folderOfRequest resolves it the same way as a sent value. A new parent is passed, with its
// ancestor chain, to folderParentRefusal together with this folder's documentId.
Result updateFolder(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "name", "parentId", "sortOrder"});
  Command command(ctx.commandScope(), kFolders, ctx.param("folderId"));
  const auto before = command.load(findFolder);
  command.expectVersion(f.requiredInteger("expectedVersion", 1, INT32_MAX),
                        before["version"].get<std::int64_t>());
  auto& db = command.db();
  const auto name = f.has("name") ? folderName(f) : before["name"].get<std::string>();
  const Json parentValue = f.has("parentId") ? f.raw("parentId") : before["parentId"];
  const auto parentId = folderOfRequest(db, parentValue);
  const auto index = FolderIndex::load(db);
  // selfId excludes this folder from the sibling name check, so keeping its own name is not a
  // conflict.
  const auto selfId = *index.idOf(command.key());
  if (parentId) command.require(folderParentRefusal(command.key(), index.chain(*parentId)));
  const auto sortOrder = f.has("sortOrder") ? f.requiredInteger("sortOrder", -1'000'000, 1'000'000)
                                            : before["sortOrder"].get<std::int64_t>();
  requireUniqueSiblingName(db, parentId, name, selfId);
  command.update("name = ?, parent_id = ?, sort_order = ?, updated_at = ?", name, parentId,
                 sortOrder, command.scope().nowMs);
  auto after = command.load(findFolder);
  command.audit(AuditEntry{"MATERIAL", "MATERIAL_FOLDER_UPDATED", "material-folder", "",
                           std::nullopt, before, after});
  return Result::of(std::move(after));
}

// Only an empty folder can be deleted: any child folder, or any asset inside it, gives a 409.
// BodyFields is given no allowed field names.
Result deleteFolder(Context& ctx) {
  BodyFields f(ctx.body, {});
  Command command(ctx.commandScope(), kFolders, ctx.param("folderId"));
  const auto before = command.load(findFolder);
  command.expectVersion(before["version"].get<std::int64_t>(),
                        before["version"].get<std::int64_t>());
  auto& db = command.db();
  const auto id =
      *db.scalar("SELECT id FROM material_folders WHERE document_id = ?", command.key());
  if (db.scalar("SELECT 1 FROM material_folders WHERE parent_id = ? LIMIT 1", id) ||
      db.scalar("SELECT 1 FROM material_assets WHERE folder_id = ? LIMIT 1", id)) {
    throw conflict("MATERIAL_FOLDER_NOT_EMPTY", "文件夹中还有子目录或素材，无法删除");
  }
  // Upload sessions still pointing here fall back to no folder.
  db.run("UPDATE material_uploads SET folder_id = NULL WHERE folder_id = ?", id);
  command.remove();
  command.audit(AuditEntry{"MATERIAL", "MATERIAL_FOLDER_DELETED", "material-folder", "",
                           std::nullopt, before, nullptr});
  return Result::of(Json{{"documentId", command.key()}, {"deleted", true}});
}

Result listTagsHandler(Context& ctx) {
  // limit defaults to 50. Text that std::stoll cannot parse becomes 0 and fails the 1 to 100
  // range. Example: ?limit=abc gives a 400, while ?limit=100 passes.
  std::int64_t limit = 50;
  if (auto text = ctx.request.queryValue("limit")) {
    try {
      limit = std::stoll(*text);
    } catch (const std::exception&) {
      limit = 0;
    }
    if (limit < 1 || limit > 100) {
      throw badRequest("VALIDATION_ERROR", "参数 limit 无效", Json{{"field", "limit"}});
    }
  }
  return Result::of(listTags(ctx.db, textFilter(ctx, "query"), limit));
}

// --- uploads ---

Result startUploadHandler(Context& ctx) {
  // Checks the file name first, then the size, then builds UploadStart. A name containing a slash,
  // a backslash, a control character or DEL, or one that is not valid UTF-8, is refused.
  BodyFields f(ctx.body, {"originalFilename", "declaredMimeType", "sizeBytes", "title",
                          "description", "folderId", "tags"});
  const auto filename = trim(f.requiredString("originalFilename", 255));
  const bool unsafeName = filename.find_first_of("/\\") != std::string::npos ||
                          std::any_of(filename.begin(), filename.end(),
                                      [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  if (filename.empty() || unsafeName || !validUtf8(filename)) {
    throw badRequest("VALIDATION_ERROR", "文件名无效", Json{{"field", "originalFilename"}});
  }
  // The size arrives as decimal text (files can pass 2^53 bytes in other stores).
  const auto sizeText = f.requiredString("sizeBytes", 20);
  std::int64_t size = 0;
  const auto* end = sizeText.data() + sizeText.size();
  // from_chars must consume the whole text. "12a" stops early and is refused, and a number too big
  // for int64 sets result_out_of_range and is refused too.
  const auto [ptr, ec] = std::from_chars(sizeText.data(), end, size);
  if (sizeText.empty() || ec != std::errc() || ptr != end) {
    throw badRequest("VALIDATION_ERROR", "文件大小无效", Json{{"field", "sizeBytes"}});
  }
  // Aggregate initialization, so the order of these values must match the field order of
  // UploadStart. A folderId that is absent, null or ROOT means no folder.
  UploadStart start{filename,
                    normalizedMime(f.requiredString("declaredMimeType", 200)),
                    size,
                    requiredTitle(f),
                    optionalText(f, "description", 2000),
                    folderOfRequest(ctx.db, f.has("folderId") ? f.raw("folderId") : Json()),
                    tagNames(f.has("tags") ? f.raw("tags") : Json())};
  return Result::of(startUpload(ctx.commandScope(), publicOrigin(ctx), start));
}

// Validation is queued only when completeUpload returns true, and only after the request commits,
// so the job never sees an uncommitted completion. The reply is the upload's status as of this
// request.
Result completeUploadHandler(Context& ctx, const Jobs& jobs) {
  BodyFields f(ctx.body, {});
  const auto& uploadId = ctx.param("uploadId");
  const auto now = ctx.app.clock().nowMs();
  if (completeUpload(ctx.db, uploadId, ctx.user().userId, now)) {
    // The callback holds a copy of the shared queue pointer, which keeps the queue alive until the
    // callback runs.
    ctx.afterCommit.add(
        [&app = ctx.app, jobs, uploadId] { queueValidation(app, *jobs, uploadId); });
  }
  return Result::of(uploadStatus(readerOf(ctx), uploadId, ctx.user().userId, now));
}

Result uploadStatusHandler(Context& ctx) {
  return Result::of(uploadStatus(readerOf(ctx), ctx.param("uploadId"), ctx.user().userId,
                                 ctx.app.clock().nowMs()));
}

// --- routes of this server ---

void allowConsoleOrigin(Context& ctx) {
  // Vary: Origin marks the reply as depending on the request's Origin header, so caches do not
  // reuse it across origins.
  ctx.replyHeaders.emplace_back("Access-Control-Allow-Origin", kConsoleOrigin);
  ctx.replyHeaders.emplace_back("Vary", "Origin");
}

// Turns a storage Reply into a Result. CORS headers go on first, then the reply's own headers. A
// 204 returns Result::noContent(). Any other status sends the body as a file, with
// application/json when the reply names no content type.
Result fromReply(Context& ctx, Reply reply) {
  allowConsoleOrigin(ctx);
  for (auto& header : reply.headers) ctx.replyHeaders.push_back(std::move(header));
  Result result;
  result.status = reply.status;
  if (reply.status == 204) return Result::noContent();
  result.file = FileBody{reply.contentType.empty() ? "application/json" : reply.contentType,
                         std::move(reply.body)};
  return result;
}

// The signature in the form is the grant: the console sends no token to storage.
Result storagePost(Context& ctx) {
  return fromReply(ctx, receiveUploadedFile(ctx.db, ctx.request, ctx.app.clock().nowMs()));
}

// The preflight an XMLHttpRequest with upload listeners sends first.
Result storagePreflight(Context& ctx) {
  // Allows only POST with a content-type header. Browsers may cache this preflight answer for 600
  // seconds.
  allowConsoleOrigin(ctx);
  ctx.replyHeaders.emplace_back("Access-Control-Allow-Methods", "POST");
  ctx.replyHeaders.emplace_back("Access-Control-Allow-Headers", "content-type");
  ctx.replyHeaders.emplace_back("Access-Control-Max-Age", "600");
  return Result::noContent();
}

// Serves the stored bytes with the stored MIME type. nosniff tells browsers not to guess a
// different type, and the sandbox policy makes them render any document in a sandboxed origin.
Result publicFile(Context& ctx) {
  const auto token = ctx.param("token");
  auto file = findPublicFile(ctx.db, token);
  if (!file) throw notFound("MATERIAL_PUBLIC_URL_NOT_FOUND", "公开地址不存在或已取消公开");
  allowConsoleOrigin(ctx);
  ctx.replyHeaders.emplace_back("X-Content-Type-Options", "nosniff");
  ctx.replyHeaders.emplace_back("Content-Security-Policy", "sandbox");
  Result result;
  result.file = FileBody{file->mimeType, std::move(file->content)};
  return result;
}

// Loopback only. Records the hold flag. Releasing the hold queues every upload still awaiting
// validation, once the request commits.
Result validationControl(Context& ctx, const Jobs& jobs) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"hold"});
  const bool hold = f.requiredBool("hold");
  setValidationHeld(ctx.db, hold);
  if (!hold) {
    for (const auto& id : uploadsAwaitingValidation(ctx.db)) {
      ctx.afterCommit.add([&app = ctx.app, jobs, id] { queueValidation(app, *jobs, id); });
    }
  }
  return Result::of(Json{{"hold", hold}});
}

}  // namespace

// Adds the storage upload, preflight and public file routes, and the validation control route only
// when testControl is set.
void addRoutes(OperationTable& table, bool testControl) {
  // Routes of this server, not Admin API operations: they have no encryption policy to edit.
  const std::string storage = std::string(kStoragePathPrefix) + "{uploadId}";
  table.add(Operation{"materialStorageUpload", "kr_esports_material_storage_upload", "POST",
                      storage, false, "devapi"});
  table.add(Operation{"materialStoragePreflight", "kr_esports_material_storage_preflight",
                      "OPTIONS", storage, false, "devapi"});
  table.add(Operation{"materialPublicFile", "kr_esports_material_public_file", "GET",
                      std::string(kPublicPathPrefix) + "{token}", false, "devapi"});
  if (testControl) {
    table.add(Operation{"dev_post_material_validation", "dev_post_material_validation", "POST",
                        "/dev/v1/material-validation", false, "devapi"});
  }
}

// Binds each operation name to its access rule and handler. One DeferredJobs queue is created here
// and shared by upload completion, the test control and the requeue at start-up.
void registerHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("materialAssetsList", {kRead, listAssetsHandler});
  d.add("materialAssetsGet", {kRead, getAsset});
  d.add("materialAssetsUpdate", {kManage, updateAsset});
  d.add("materialAssetsArchive", {kManage, archiveAsset});
  d.add("materialAssetsRestore", {kManage, restoreAsset});
  // Writes an audit record (and the signing key on first use).
  d.add("materialAssetsGetAccessUrl", Handler::writingRead(kRead, accessUrl));
  d.add("materialFoldersList", {kRead, listFolders});
  d.add("materialFoldersCreate", {kManage, createFolder});
  d.add("materialFoldersUpdate", {kManage, updateFolder});
  d.add("materialFoldersDelete", {kManage, deleteFolder});
  d.add("materialTagsList", {kRead, listTagsHandler});
  d.add("materialUploadsCreate", {kManage, startUploadHandler});
  auto jobs = std::make_shared<DeferredJobs>();
  d.add("materialUploadsComplete",
        {kManage, [jobs](Context& ctx) { return completeUploadHandler(ctx, jobs); }});
  d.add("materialUploadsGet", {kManage, uploadStatusHandler});
  Handler storage{Access::publicAccess(), storagePost};
  // rawBody is set only on the storage upload handler.
  storage.rawBody = true;
  d.add("materialStorageUpload", std::move(storage));
  d.add("materialStoragePreflight", {Access::publicAccess(), storagePreflight});
  d.add("materialPublicFile", {Access::publicAccess(), publicFile});
  // Registered only when the app settings enable test control.
  if (app.settings().testControl) {
    d.add("dev_post_material_validation",
          {Access::publicAccess(), [jobs](Context& ctx) { return validationControl(ctx, jobs); }});
  }
  // Sessions completed before a restart are validated now.
  for (const auto& id : uploadsAwaitingValidation(app.db())) queueValidation(app, *jobs, id);
}

}  // namespace krov::devapi::materials
