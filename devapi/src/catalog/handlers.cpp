// The product catalog's operations. Reads need catalog.read, every change catalog.manage.
#include "catalog/handlers.h"

#include <cctype>
#include <limits>

#include "app.h"
#include "catalog/attribute_tree_store.h"
#include "catalog/catalog_rules.h"
#include "catalog/game_store.h"
#include "catalog/package_store.h"
#include "catalog/service_type_store.h"
#include "core/ids.h"
#include "http/body_fields.h"
#include "http/multipart.h"
#include "http/public_origin.h"
#include "system/audit.h"

namespace krov::devapi {
namespace {

using catalog::Reader;

// Upper bound for expectedVersion values read from request bodies: the int32 maximum, held as
// int64 so it can be passed directly to requiredInteger.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

// Built anew on each call from the request's database, public origin and current clock time; store
// functions use it for queries and to turn file ids into URLs.
Reader readerOf(Context& ctx) { return Reader{ctx.db, publicOrigin(ctx), ctx.app.clock().nowMs()}; }

// A query parameter that is absent, empty or only whitespace means no filter, so "?keyword=%20"
// filters nothing; any other value is passed on trimmed.
std::optional<std::string> textFilter(const Context& ctx, const char* name) {
  auto value = ctx.request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

// A status that validStatus refuses gives a 400 here, instead of a filter that matches no rows.
std::optional<std::string> statusFilter(const Context& ctx) {
  auto status = textFilter(ctx, "status");
  if (status && !catalog::validStatus(*status)) {
    throw badRequest("VALIDATION_FAILED", "状态筛选只能是 ENABLED 或 DISABLED");
  }
  return status;
}

// expectedVersion may be left out; when present it must be an integer from 1 to kMaxVersion.
std::optional<std::int64_t> optionalVersion(const BodyFields& f) {
  if (!f.has("expectedVersion")) return std::nullopt;
  return f.requiredInteger("expectedVersion", 1, kMaxVersion);
}

Result listGames(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  // Filter fields are given in GameFilter order: keyword, then status.
  auto found =
      catalog::listGames(readerOf(ctx), {textFilter(ctx, "keyword"), statusFilter(ctx)}, page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result createGame(Context& ctx) {
  const auto input = catalog::readGameInput(ctx.body);
  return Result::of(catalog::createGame(readerOf(ctx), ctx.commandScope(), input));
}

// readGameInput reads the editable fields; the BodyFields built afterwards lists the same keys
// plus expectedVersion and is used only to read the version.
Result updateGame(Context& ctx) {
  const auto input = catalog::readGameInput(ctx.body);
  BodyFields f(ctx.body,
               {"code", "name", "intro", "iconFileId", "sortOrder", "featured", "expectedVersion"});
  return Result::of(catalog::updateGame(readerOf(ctx), ctx.commandScope(), ctx.param("gameId"),
                                        input, optionalVersion(f)));
}

Result changeGameStatus(Context& ctx) {
  BodyFields f(ctx.body, {"status", "reason", "expectedVersion"});
  // The status is only limited to 16 characters here; the store decides whether the target status
  // is allowed.
  const auto to = f.requiredString("status", 16);
  const auto reason = requireReason(f, "reason", 1, 1000);
  return Result::of(catalog::changeGameStatus(readerOf(ctx), ctx.commandScope(),
                                              ctx.param("gameId"), to, reason, optionalVersion(f)));
}

Result deleteGame(Context& ctx) {
  BodyFields f(ctx.body, {"reason"});
  // Deleting needs a longer reason (5 to 3000 characters) than a status change (1 to 1000).
  const auto reason = requireReason(f, "reason", 5, 3000);
  catalog::deleteGame(readerOf(ctx), ctx.commandScope(), ctx.param("gameId"), reason);
  // The response repeats the id from the path rather than anything read back from the store.
  return Result::of(Json{{"documentId", ctx.param("gameId")}, {"deleted", true}});
}

Result listServiceTypes(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  // Service-type calls take the database directly rather than a Reader, and this list can also be
  // filtered by gameId.
  auto found = catalog::listServiceTypes(
      ctx.db, {textFilter(ctx, "keyword"), statusFilter(ctx), textFilter(ctx, "gameId")}, page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result createServiceType(Context& ctx) {
  const auto input = catalog::readServiceTypeInput(ctx.body);
  return Result::of(catalog::createServiceType(ctx.commandScope(), input));
}

Result updateServiceType(Context& ctx) {
  const auto input = catalog::readServiceTypeInput(ctx.body);
  BodyFields f(ctx.body, {"code", "name", "intro", "sortOrder", "gameIds", "attributeIds",
                          "expectedVersion"});
  return Result::of(catalog::updateServiceType(ctx.commandScope(), ctx.param("serviceTypeId"),
                                               input, optionalVersion(f)));
}

Result changeServiceTypeStatus(Context& ctx) {
  BodyFields f(ctx.body, {"status", "reason", "expectedVersion"});
  const auto to = f.requiredString("status", 16);
  const auto reason = requireReason(f, "reason", 1, 1000);
  return Result::of(catalog::changeServiceTypeStatus(ctx.commandScope(), ctx.param("serviceTypeId"),
                                                     to, reason, optionalVersion(f)));
}

Result deleteServiceType(Context& ctx) {
  BodyFields f(ctx.body, {"reason"});
  // The reason limit here is 5 to 1000, not the 3000 allowed for game and package deletion.
  const auto reason = requireReason(f, "reason", 5, 1000);
  catalog::deleteServiceType(ctx.commandScope(), ctx.param("serviceTypeId"), reason);
  return Result::of(Json{{"documentId", ctx.param("serviceTypeId")}, {"deleted", true}});
}

Result readAttributeTree(Context& ctx) {
  auto tree = catalog::readAttributeTree(readerOf(ctx), ctx.param("gameId"));
  // An unknown or inaccessible game comes back as nullopt and becomes a 404.
  if (!tree) throw notFound("CATALOG_GAME_NOT_FOUND", "游戏商品不存在或已不可访问");
  return Result::of(std::move(*tree));
}

Result saveAttributeTree(Context& ctx) {
  BodyFields f(ctx.body, {"expectedVersion", "nodes", "optionLinks"});
  // Unlike the other updates, expectedVersion is required here and may be 0.
  const auto expected = f.requiredInteger("expectedVersion", 0, kMaxVersion);
  return Result::of(
      catalog::saveAttributeTree(readerOf(ctx), ctx.commandScope(), ctx.param("gameId"), expected,
                                 f.has("nodes") ? f.raw("nodes") : Json(),
                                 f.has("optionLinks") ? f.raw("optionLinks") : Json()));
}

Result deleteAttribute(Context& ctx) {
  BodyFields f(ctx.body, {"reason"});
  const auto reason = requireReason(f, "reason", 5, 1000);
  catalog::deleteAttributeNode(ctx.commandScope(), ctx.param("gameId"), ctx.param("attributeId"),
                               reason);
  return Result::of(Json{{"documentId", ctx.param("attributeId")}, {"deleted", true}});
}

// 10 * 1048576 = 10,485,760 bytes, the limit the "10 MB" message refers to.
constexpr std::int64_t kImageMaxBytes = 10 * 1048576;

// Catalog images: JPEG, PNG or WebP whose bytes are what the type says, up to 10 MB.
Result uploadCatalogImage(Context& ctx) {
  // A missing Content-Type header is passed as an empty string, which leaves the failure to the
  // form parser.
  const auto contentType = ctx.request.header("content-type").value_or("");
  const auto form = parseMultipartForm(contentType, ctx.request.body);
  if (!form) {
    throw badRequest("CATALOG_IMAGE_FORM_INVALID",
                     "图片上传须为 multipart/form-data，含 purpose 字段和一个名为 file 的文件");
  }
  const auto purpose = form->fields.find("purpose");
  // purpose must be exactly GAME_ATTRIBUTE_ASSET and must be the only text field; any extra field
  // is refused as well.
  if (purpose == form->fields.end() || purpose->second != "GAME_ATTRIBUTE_ASSET" ||
      form->fields.size() != 1) {
    throw badRequest("CATALOG_IMAGE_PURPOSE_INVALID", "图片用途只能是 GAME_ATTRIBUTE_ASSET");
  }
  // Keeps the media type without parameters and lowercases it, so "Image/PNG; x=1" becomes
  // "image/png"; with no ';' the whole value is kept.
  auto mime = form->file.contentType.substr(0, form->file.contentType.find(';'));
  for (auto& c : mime) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (mime != "image/jpeg" && mime != "image/png" && mime != "image/webp") {
    throw ApiFailure(415, "CATALOG_IMAGE_TYPE_UNSUPPORTED", "仅支持 JPG、PNG 和 WebP 图片");
  }
  // An empty file gives 400, while one over the limit gives 413 with maxBytes in the details.
  const auto size = static_cast<std::int64_t>(form->file.content.size());
  if (size == 0) throw badRequest("CATALOG_IMAGE_EMPTY", "图片不能为空");
  if (size > kImageMaxBytes) {
    throw ApiFailure(413, "CATALOG_IMAGE_TOO_LARGE", "图片不能超过 10 MB",
                     Json{{"maxBytes", kImageMaxBytes}});
  }
  // The declared type is checked against the file's bytes, and a mismatch gives 422.
  if (!uploadContentMatches(mime, form->file.content)) {
    throw unprocessable("CATALOG_IMAGE_CONTENT_MISMATCH", "图片内容与文件类型不符");
  }
  auto& db = ctx.db;
  const auto scope = ctx.commandScope();
  const auto documentId = newDocumentId();
  // "CAT-" followed by the first 8 characters of each of two separate UUIDs, all uppercased,
  // giving 20 characters in total.
  auto fileNo = "CAT-" + newUuid().substr(0, 8) + newUuid().substr(0, 8);
  for (auto& c : fileNo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The image bytes are stored in the row itself, marked CONFIRMED with no order attached.
  db.run(
      "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
      "size_bytes, status, purpose, content, created_at) "
      "VALUES (?, ?, NULL, 'IMAGE', ?, ?, 'CONFIRMED', 'GAME_ATTRIBUTE_ASSET', ?, ?)",
      documentId, fileNo, mime, size, form->file.content, scope.nowMs);
  // The audit entry records file number, type and size, never the image bytes.
  recordAudit(
      db, scope.actorId, scope.actorName,
      AuditEntry{"CATALOG", "ATTRIBUTE_IMAGE_UPLOADED", "business-file", documentId, std::nullopt,
                 nullptr, Json{{"fileNo", fileNo}, {"mimeType", mime}, {"sizeBytes", size}}},
      scope.requestId, scope.nowMs);
  return Result::of(Json{{"documentId", documentId},
                         {"fileNo", fileNo},
                         {"mimeType", mime},
                         {"sizeBytes", size},
                         {"purpose", "GAME_ATTRIBUTE_ASSET"},
                         {"url", readerOf(ctx).fileUrl(documentId)}});
}

Result listPackages(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto found = catalog::listPackages(
      readerOf(ctx),
      {textFilter(ctx, "keyword"), statusFilter(ctx), textFilter(ctx, "serviceTypeId")}, page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result createPackage(Context& ctx) {
  const auto input = catalog::readPackageInput(ctx.body);
  return Result::of(catalog::createPackage(readerOf(ctx), ctx.commandScope(), input));
}

Result updatePackage(Context& ctx) {
  const auto input = catalog::readPackageInput(ctx.body);
  // No version is read here; readPackageInput reads expectedConfigVersion from the body itself.
  return Result::of(
      catalog::updatePackage(readerOf(ctx), ctx.commandScope(), ctx.param("packageId"), input));
}

// Missing code or name become empty strings, which copyPackage then refuses as invalid.
Result copyPackage(Context& ctx) {
  BodyFields f(ctx.body, {"newPackageCode", "newName"});
  return Result::of(catalog::copyPackage(readerOf(ctx), ctx.commandScope(), ctx.param("packageId"),
                                         f.optionalString("newPackageCode", 200).value_or(""),
                                         f.optionalString("newName", 1000).value_or("")));
}

Result changePackageStatus(Context& ctx) {
  BodyFields f(ctx.body, {"status", "reason"});
  const auto to = f.requiredString("status", 16);
  const auto reason = requireReason(f, "reason", 1, 1000);
  // Package status changes take no expected version from the request.
  return Result::of(catalog::changePackageStatus(readerOf(ctx), ctx.commandScope(),
                                                 ctx.param("packageId"), to, reason));
}

Result deletePackage(Context& ctx) {
  BodyFields f(ctx.body, {"reason"});
  const auto reason = requireReason(f, "reason", 5, 3000);
  catalog::deletePackage(readerOf(ctx), ctx.commandScope(), ctx.param("packageId"), reason);
  return Result::of(Json{{"documentId", ctx.param("packageId")}, {"deleted", true}});
}

Result listPackageFields(Context& ctx) {
  return Result::of(catalog::listPackageFields(ctx.db, ctx.param("packageId")));
}

Result createPackageField(Context& ctx) {
  return Result::of(
      catalog::createPackageField(ctx.commandScope(), ctx.param("packageId"), ctx.body));
}

Result updatePackageField(Context& ctx) {
  return Result::of(
      catalog::updatePackageField(ctx.commandScope(), ctx.param("fieldId"), ctx.body));
}

Result changePackageFieldStatus(Context& ctx) {
  BodyFields f(ctx.body, {"status", "reason"});
  const auto to = f.requiredString("status", 16);
  const auto reason = requireReason(f, "reason", 1, 1000);
  return Result::of(
      catalog::changePackageFieldStatus(ctx.commandScope(), ctx.param("fieldId"), to, reason));
}

Result reorderPackageFields(Context& ctx) {
  BodyFields f(ctx.body, {"items"});
  // A missing items field is passed as null JSON, which reorderPackageFields refuses because it is
  // not a list.
  return Result::of(catalog::reorderPackageFields(ctx.commandScope(), ctx.param("packageId"),
                                                  f.has("items") ? f.raw("items") : Json()));
}

}  // namespace

void registerCatalogHandlers(App& app) {
  auto& d = app.dispatcher();
  // Reads are allowed with either catalog.read or catalog.manage; changes need catalog.manage.
  const auto read = Access::anyOf({"catalog.read", "catalog.manage"});
  const auto manage = Access::allOf({"catalog.manage"});
  d.add("catalogGamesList", {read, listGames});
  d.add("catalogGamesCreate", {manage, createGame});
  d.add("catalogGamesUpdate", {manage, updateGame});
  d.add("catalogGamesUpdateStatus", {manage, changeGameStatus});
  d.add("catalogGamesDelete", {manage, deleteGame});
  d.add("catalogGameAttributeTreeGet", {read, readAttributeTree});
  d.add("catalogGameAttributeTreeUpdate", {manage, saveAttributeTree});
  d.add("catalogGameAttributeDelete", {manage, deleteAttribute});
  Handler upload{manage, uploadCatalogImage};
  // Only the upload handler sets rawBody, because it reads ctx.request.body itself as multipart
  // instead of using ctx.body.
  upload.rawBody = true;
  d.add("catalogGameAttributeUploadImage", upload);
  d.add("catalogPackagesList", {read, listPackages});
  d.add("catalogPackagesCreate", {manage, createPackage});
  d.add("catalogPackagesUpdate", {manage, updatePackage});
  d.add("catalogPackagesCopy", {manage, copyPackage});
  d.add("catalogPackagesUpdateStatus", {manage, changePackageStatus});
  d.add("catalogPackagesDelete", {manage, deletePackage});
  d.add("catalogPackageFieldsList", {read, listPackageFields});
  d.add("catalogPackageFieldsCreate", {manage, createPackageField});
  d.add("catalogPackageFieldsUpdate", {manage, updatePackageField});
  d.add("catalogPackageFieldsUpdateStatus", {manage, changePackageFieldStatus});
  d.add("catalogPackageFieldsReorder", {manage, reorderPackageFields});
  d.add("catalogServiceTypesList", {read, listServiceTypes});
  d.add("catalogServiceTypesCreate", {manage, createServiceType});
  d.add("catalogServiceTypesUpdate", {manage, updateServiceType});
  d.add("catalogServiceTypesUpdateStatus", {manage, changeServiceTypeStatus});
  d.add("catalogServiceTypesDelete", {manage, deleteServiceType});
}

}  // namespace krov::devapi
