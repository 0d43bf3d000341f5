// The product catalog's operations. Reads need catalog.read, every change catalog.manage.
#include "catalog/handlers.h"

#include <limits>

#include "app.h"
#include "catalog/attribute_tree_store.h"
#include "catalog/catalog_rules.h"
#include "catalog/game_store.h"
#include "catalog/service_type_store.h"
#include "http/body_fields.h"
#include "http/public_origin.h"

namespace krov::devapi {
namespace {

using catalog::Reader;

constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();

Reader readerOf(Context& ctx) { return Reader{ctx.db, publicOrigin(ctx), ctx.app.clock().nowMs()}; }

std::optional<std::string> textFilter(const Context& ctx, const char* name) {
  auto value = ctx.request.queryValue(name);
  if (!value) return std::nullopt;
  auto trimmed = trim(*value);
  return trimmed.empty() ? std::nullopt : std::optional(trimmed);
}

std::optional<std::string> statusFilter(const Context& ctx) {
  auto status = textFilter(ctx, "status");
  if (status && !catalog::validStatus(*status)) {
    throw badRequest("VALIDATION_FAILED", "状态筛选只能是 ENABLED 或 DISABLED");
  }
  return status;
}

std::optional<std::int64_t> optionalVersion(const BodyFields& f) {
  if (!f.has("expectedVersion")) return std::nullopt;
  return f.requiredInteger("expectedVersion", 1, kMaxVersion);
}

Result listGames(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  auto found =
      catalog::listGames(readerOf(ctx), {textFilter(ctx, "keyword"), statusFilter(ctx)}, page);
  return Result::of(std::move(found.items), pageMeta(page, found.total));
}

Result createGame(Context& ctx) {
  const auto input = catalog::readGameInput(ctx.body);
  return Result::of(catalog::createGame(readerOf(ctx), ctx.commandScope(), input));
}

Result updateGame(Context& ctx) {
  const auto input = catalog::readGameInput(ctx.body);
  BodyFields f(ctx.body,
               {"code", "name", "intro", "iconFileId", "sortOrder", "featured", "expectedVersion"});
  return Result::of(catalog::updateGame(readerOf(ctx), ctx.commandScope(), ctx.param("gameId"),
                                        input, optionalVersion(f)));
}

Result changeGameStatus(Context& ctx) {
  BodyFields f(ctx.body, {"status", "reason", "expectedVersion"});
  const auto to = f.requiredString("status", 16);
  const auto reason = requireReason(f, "reason", 1, 1000);
  return Result::of(catalog::changeGameStatus(readerOf(ctx), ctx.commandScope(),
                                              ctx.param("gameId"), to, reason, optionalVersion(f)));
}

Result deleteGame(Context& ctx) {
  BodyFields f(ctx.body, {"reason"});
  const auto reason = requireReason(f, "reason", 5, 3000);
  catalog::deleteGame(readerOf(ctx), ctx.commandScope(), ctx.param("gameId"), reason);
  return Result::of(Json{{"documentId", ctx.param("gameId")}, {"deleted", true}});
}

Result listServiceTypes(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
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
  const auto reason = requireReason(f, "reason", 5, 1000);
  catalog::deleteServiceType(ctx.commandScope(), ctx.param("serviceTypeId"), reason);
  return Result::of(Json{{"documentId", ctx.param("serviceTypeId")}, {"deleted", true}});
}

Result readAttributeTree(Context& ctx) {
  auto tree = catalog::readAttributeTree(readerOf(ctx), ctx.param("gameId"));
  if (!tree) throw notFound("CATALOG_GAME_NOT_FOUND", "游戏商品不存在或已不可访问");
  return Result::of(std::move(*tree));
}

}  // namespace

void registerCatalogHandlers(App& app) {
  auto& d = app.dispatcher();
  const auto read = Access::anyOf({"catalog.read", "catalog.manage"});
  const auto manage = Access::allOf({"catalog.manage"});
  d.add("catalogGamesList", {read, listGames});
  d.add("catalogGamesCreate", {manage, createGame});
  d.add("catalogGamesUpdate", {manage, updateGame});
  d.add("catalogGamesUpdateStatus", {manage, changeGameStatus});
  d.add("catalogGamesDelete", {manage, deleteGame});
  d.add("catalogGameAttributeTreeGet", {read, readAttributeTree});
  d.add("catalogServiceTypesList", {read, listServiceTypes});
  d.add("catalogServiceTypesCreate", {manage, createServiceType});
  d.add("catalogServiceTypesUpdate", {manage, updateServiceType});
  d.add("catalogServiceTypesUpdateStatus", {manage, changeServiceTypeStatus});
  d.add("catalogServiceTypesDelete", {manage, deleteServiceType});
}

}  // namespace krov::devapi
