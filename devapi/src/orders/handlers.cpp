/*
 * Connects the order operations to the dispatcher, each paired with the rights it requires, and
 * turns the order store's results into responses. List handlers parse a page request, pass it with
 * a filter to the store, and build page metadata from the same request. The export, file-address
 * and file-content handlers also add reply headers or audit records. The file content route is
 * entered into the operation table separately by addOrderFileRoute. registerOrderHandlers ends by
 * calling the other order registration functions, so one call registers them all.
 */
#include "orders/handlers.h"

#include <filesystem>
#include <limits>

#include "app.h"
#include "configuration/store.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "http/public_origin.h"
#include "orders/dispatch_store.h"
#include "orders/file_access.h"
#include "orders/order_export.h"
#include "orders/order_store.h"
#include "orders/quote_store.h"
#include "system/audit.h"

namespace krov::devapi {
namespace {

constexpr const char* kFileContentOperation = "devapi_get_kr_esports_file_content";

// Moves the page's items into the result and builds paging metadata from the request and the total
// count.
Result paged(orders::PageOf page, const PageRequest& request) {
  return Result::of(std::move(page.items), pageMeta(request, page.total));
}

Result listOrders(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(orders::listOrders(ctx.db, orders::parseListFilter(ctx.request), page), page);
}

Result exportOrders(Context& ctx) {
  auto& db = ctx.db;
  const auto filter = orders::parseListFilter(ctx.request);
  // Rows use the same filter parser as the list, and the configured exportMaxRows value is passed
  // to exportRows.
  const auto rows = orders::exportRows(
      db, filter, configuration::configurationInteger(db, "FILE_NOTIFICATION", "exportMaxRows"));
  // The workbook's scratch file goes in the data directory, or in the system temp directory when
  // no data directory is set.
  const auto scratch = ctx.app.settings().dataDir.empty()
                           ? std::filesystem::temp_directory_path().string()
                           : ctx.app.settings().dataDir;
  Result result;
  result.file = FileBody{orders::kXlsxContentType, orders::ordersWorkbook(rows, scratch)};
  // filename gives an ASCII fallback, and filename* gives a UTF-8 percent-encoded name for clients
  // that support it.
  ctx.replyHeaders.emplace_back("Content-Disposition",
                                "attachment; filename=\"orders.xlsx\"; "
                                "filename*=UTF-8''%E8%AE%A2%E5%8D%95%E7%AE%A1%E7%90%86.xlsx");
  // The audit target id carries the number of exported rows, next to the request target.
  recordAudit(db, ctx.user(),
              AuditEntry{"ORDER", "ORDER_LIST_EXPORTED", "order-list", std::to_string(rows.size()),
                         ctx.request.target, nullptr, nullptr},
              ctx.requestId, ctx.app.clock().nowMs());
  return result;
}

Result pendingQueue(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(orders::pendingDispatch(ctx.db, orders::parsePendingFilter(ctx.request), page),
               page);
}

Result anomalyQueue(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(orders::anomalyQueue(ctx.db, orders::parseMonitorFilter(ctx.request), page,
                                    ctx.app.clock().nowMs()),
               page);
}

Result orderDetail(Context& ctx) {
  // Only order.read is needed; the viewer flag decides whether sensitive fields are marked
  // revealable.
  return Result::of(orders::orderDetail(ctx.db, ctx.param("orderId"),
                                        orders::Viewer{ctx.user().has("order.sensitive.read")}));
}

Result revealValue(Context& ctx) {
  BodyFields fields(ctx.body, {"reason", "expectedVersion"});
  // The dialog asks only for a reason that is not blank.
  const auto reason = requireReason(fields, "reason", 1, 500);
  // expectedVersion must lie between 0 and the largest signed 32-bit value; the reason is held to
  // 1 to 500 by requireReason.
  const orders::RevealRequest request{
      ctx.param("orderId"), ctx.param("valueId"), reason,
      fields.requiredInteger("expectedVersion", 0, std::numeric_limits<std::int32_t>::max())};
  // Only the plain value is returned; the audit record is written inside revealServiceValue.
  return Result::of(Json{{"value", orders::revealServiceValue(ctx.commandScope(), request)}});
}

Result fileAccessUrl(Context& ctx) {
  auto& db = ctx.db;
  const auto fileId = ctx.param("fileId");
  // Reviewers of collaboration requests open those requests' attachments; every other file
  // of an order stays with the sensitive-data right.
  if (!ctx.user().has("order.sensitive.read") && !orders::isCollaborationAttachment(db, fileId)) {
    throw forbidden(Json{{"required", "order.sensitive.read"}});
  }
  // One timestamp serves both the expiry and the audit record, so the two agree.
  const auto now = ctx.app.clock().nowMs();
  const auto grant = orders::issueFileUrl(db, publicOrigin(ctx), fileId, now);
  // Issuing an address is audited per file id; fetching the address goes through fileContent,
  // which writes no audit record.
  recordAudit(db, ctx.user(),
              AuditEntry{"ORDER", "BUSINESS_FILE_ACCESS_ISSUED", "business-file", fileId,
                         std::nullopt, nullptr, nullptr},
              ctx.requestId, now);
  return Result::of(Json{{"url", grant.url}, {"expiresInSeconds", grant.expiresInSeconds}});
}

Result providerOptions(Context& ctx) {
  const auto page = parsePageRequest(ctx.request);
  return paged(orders::serviceProviderOptions(ctx.db, page), page);
}

// The signature in the address is the access check: a media element sends no token.
Result fileContent(Context& ctx) {
  // serveFile's status, content type and body are copied into the Result for success and failure
  // alike.
  auto reply = orders::serveFile(ctx.db, ctx.request, ctx.app.clock().nowMs());
  Result result;
  result.status = reply.status;
  result.file = FileBody{reply.contentType, std::move(reply.body)};
  // Headers such as Accept-Ranges and Content-Range move into the context's reply headers.
  for (auto& header : reply.headers) ctx.replyHeaders.push_back(std::move(header));
  // The console fetches previews into blob: addresses; only its own origin may read them.
  ctx.replyHeaders.emplace_back("Access-Control-Allow-Origin", "krov://app");
  return result;
}

}  // namespace

// Table entry for the file prefix with a {fileId} placeholder, matching the path that serveFile
// strips.
void addOrderFileRoute(OperationTable& table) {
  // A route of this server, not an Admin API operation: it has no encryption policy to edit.
  table.add(Operation{"korEsportsFileContent", kFileContentOperation, "GET",
                      std::string(orders::kFilePathPrefix) + "{fileId}", false, "devapi"});
}

void registerOrderHandlers(App& app) {
  auto& d = app.dispatcher();
  // Each entry pairs an operation name with an access rule and a handler: allOf needs every listed
  // right, anyOf at least one.
  d.add("ordersList", {Access::allOf({"order.read"}), listOrders});
  // GETs that write an audit record or make the file signing key on first use.
  d.add("ordersExport",
        Handler::writingRead(Access::allOf({"order.read", "order.export"}), exportOrders));
  d.add("dispatchPending", {Access::allOf({"assignment.manage"}), pendingQueue});
  d.add("dispatchMonitor", {Access::allOf({"order.monitor"}), anomalyQueue});
  d.add("ordersGet", {Access::allOf({"order.read"}), orderDetail});
  d.add("ordersRevealSensitiveValue",
        {Access::allOf({"order.read", "order.sensitive.read"}), revealValue});
  // anyOf admits assignment.manage holders, and fileAccessUrl then narrows what they may open.
  d.add("orderFileAccessUrl",
        Handler::writingRead(Access::anyOf({"order.sensitive.read", "assignment.manage"}),
                             fileAccessUrl));
  // Dispatch, provider accounts and fund transfers all choose providers from this list.
  d.add("serviceProvidersOptions",
        {Access::anyOf({"assignment.manage", "service-provider.read", "payment.transfer"}),
         providerOptions});
  // Public access with writingRead, because serving can create the signing key on its first use.
  d.add("korEsportsFileContent", Handler::writingRead(Access::publicAccess(), fileContent));
  // The other order areas register after the core operations.
  registerQuoteHandlers(app);
  registerReviewHandlers(app);
  registerCompletionHandlers(app);
  registerAfterSaleHandlers(app);
  registerDispatchHandlers(app);
  registerRequestHandlers(app);
}

}  // namespace krov::devapi
