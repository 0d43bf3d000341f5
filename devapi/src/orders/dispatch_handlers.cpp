// Dispatch and reassignment: candidates, the invitation commands, shares, progress and its
// evidence uploads.
#include <algorithm>
#include <limits>

#include "app.h"
#include "communication/attachments.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "http/envelope.h"
#include "orders/dispatch_store.h"
#include "orders/handlers.h"

namespace krov::devapi {
namespace {

// Upper bound accepted for expectedVersion in request bodies: the largest 32-bit signed value,
// kept in a 64-bit constant.
constexpr std::int64_t kMaxVersion = std::numeric_limits<std::int32_t>::max();
// Bytes per MiB. kMediaRules limits are multiplied by it, so 10 becomes 10485760 bytes.
constexpr std::int64_t kMiB = 1048576;

// Permission set shared by every assignment, share and invitation command registered below. The
// candidate list also needs order.read.
const Access kDispatcher = Access::allOf({"assignment.manage"});

// One accepted upload type: the lower-case MIME type without parameters, and its size limit in
// MiB.
struct MediaRule {
  const char* mime;
  std::int64_t maxMiB;
};
// Lookup table for progress evidence: images up to 10 MiB, videos up to 100 MiB. A type not listed
// here is refused with 415 in parseProgressForm.
constexpr MediaRule kMediaRules[] = {{"image/jpeg", 10},
                                     {"image/png", 10},
                                     {"image/webp", 10},
                                     {"video/mp4", 100},
                                     {"video/quicktime", 100}};

// Every command body carries the order version the operator last read. requiredInteger refuses a
// missing value, or one outside 0..kMaxVersion, before any store call.
std::int64_t expectedVersion(const BodyFields& f) {
  return f.requiredInteger("expectedVersion", 0, kMaxVersion);
}

// The complete share list of a body. A rate that is no integer stays in the list as out of
// range, so the share rule refuses it with its own message.
std::vector<orders::Share> sharesOf(const BodyFields& f) {
  const auto& raw = f.raw("collaborationShares");
  // A missing field, a non-array or more than 50 entries fails here as a shape error. Sum,
  // duplicates and participants are left to shareListRefusal in the store.
  if (!raw.is_array() || raw.size() > 50) {
    throw badRequest("VALIDATION_ERROR", "collaborationShares 须为分成数组",
                     Json{{"field", "collaborationShares"}});
  }
  std::vector<orders::Share> shares;
  for (const auto& item : raw) {
    // Each entry must be an object with a string provider id and a numeric rate.
    // afterSaleCountEnabled may be left out, but if present it must be a boolean.
    if (!item.is_object() || !item.contains("serviceProviderId") ||
        !item["serviceProviderId"].is_string() || !item.contains("rateBps") ||
        !item["rateBps"].is_number() ||
        (item.contains("afterSaleCountEnabled") && !item["afterSaleCountEnabled"].is_boolean())) {
      throw badRequest("VALIDATION_ERROR",
                       "每项分成须含 serviceProviderId、rateBps 与 afterSaleCountEnabled",
                       Json{{"field", "collaborationShares"}});
    }
    // Example: rateBps 2500 is kept, while 2500.5 becomes -1, which shareListRefusal reports as a
    // rate outside 0..kRateBase. An absent afterSaleCountEnabled defaults to true.
    const auto& rate = item["rateBps"];
    shares.push_back(orders::Share{item["serviceProviderId"].get<std::string>(),
                                   rate.is_number_integer() ? rate.get<std::int64_t>() : -1,
                                   item.value("afterSaleCountEnabled", true)});
  }
  return shares;
}

// An absent field and an explicit null both mean "not given". Any other value must be a string of
// at most 64 characters.
std::optional<std::string> optionalId(const BodyFields& f, const char* name) {
  if (!f.has(name) || f.raw(name).is_null()) return std::nullopt;
  return f.requiredString(name, 64);
}

// Like optionalId, but the string must also parse as an ISO time; the result is milliseconds as
// msFromIso gives them. An unparsable string is a 400 naming the field.
std::optional<std::int64_t> optionalTime(const BodyFields& f, const char* name) {
  if (!f.has(name) || f.raw(name).is_null()) return std::nullopt;
  const auto ms = msFromIso(f.requiredString(name, 64));
  if (!ms) throw badRequest("VALIDATION_ERROR", "时间格式无效", Json{{"field", name}});
  return ms;
}

Result candidates(Context& ctx) {
  return Result::of(orders::serviceProviderCandidates(ctx.db, ctx.param("orderId")));
}

// Dispatch to one provider: the store opens an invitation and moves the order to pending
// acceptance. The optional change-request id ties the dispatch to an approved designated-provider
// change.
Result assign(Context& ctx) {
  BodyFields f(ctx.body, {"serviceProviderId", "reason", "linkedServiceProviderChangeRequestId",
                          "expectedVersion"});
  return Result::of(orders::assignOrder(
      ctx.commandScope(),
      orders::AssignInput{ctx.param("orderId"), f.requiredString("serviceProviderId", 64),
                          requireReason(f), optionalId(f, "linkedServiceProviderChangeRequestId"),
                          expectedVersion(f)}));
}

// Reassignment sends the complete share list after the change, including the new provider. The
// deadline and owner request are optional and are only kept in the invitation until the provider
// accepts.
Result reassign(Context& ctx) {
  BodyFields f(ctx.body, {"newServiceProviderId", "collaborationShares", "reason",
                          "ownerReassignmentRequestId", "newDeadlineAt", "expectedVersion"});
  return Result::of(orders::reassignOrder(
      ctx.commandScope(),
      orders::ReassignInput{ctx.param("orderId"), f.requiredString("newServiceProviderId", 64),
                            requireReason(f), sharesOf(f),
                            optionalId(f, "ownerReassignmentRequestId"),
                            optionalTime(f, "newDeadlineAt"), expectedVersion(f)}));
}

// Adds a collaborator through the same ReassignInput as reassignment, with no owner request and no
// new deadline. The store then handles both alike except for the invitation type.
Result addProvider(Context& ctx) {
  BodyFields f(ctx.body, {"serviceProviderId", "collaborationShares", "reason", "expectedVersion"});
  return Result::of(orders::addServiceProvider(
      ctx.commandScope(),
      orders::ReassignInput{ctx.param("orderId"), f.requiredString("serviceProviderId", 64),
                            requireReason(f), sharesOf(f), std::nullopt, std::nullopt,
                            expectedVersion(f)}));
}

// Rewrites the rates of the order's participants only; the list must name exactly those
// participants.
Result updateShares(Context& ctx) {
  BodyFields f(ctx.body, {"collaborationShares", "reason", "expectedVersion"});
  return Result::of(orders::updateCollaborationShares(
      ctx.commandScope(), orders::SharesInput{ctx.param("orderId"), requireReason(f), sharesOf(f),
                                              expectedVersion(f)}));
}

// The provider to remove comes from the path, not the body. The body's share list must still match
// the participant set the store checks it against.
Result removeProvider(Context& ctx) {
  BodyFields f(ctx.body, {"collaborationShares", "reason", "expectedVersion"});
  return Result::of(orders::removeServiceProvider(
      ctx.commandScope(),
      orders::SharesInput{ctx.param("orderId"), requireReason(f), sharesOf(f), expectedVersion(f)},
      ctx.param("serviceProviderId")));
}

// Shared by correction and on-behalf report: percent 0..100, a description of 1..3000 characters
// and the operator's reason. Whether the percent may go down is decided in the store.
orders::ProgressInput progressInput(Context& ctx, const BodyFields& f) {
  orders::ProgressInput input;
  input.orderId = ctx.param("orderId");
  input.percent = f.requiredInteger("percent", 0, 100);
  input.description = requireReason(f, "description", 1, 3000);
  input.reason = requireReason(f);
  input.expectedVersion = expectedVersion(f);
  return input;
}

Result correctProgress(Context& ctx) {
  BodyFields f(ctx.body, {"percent", "description", "reason", "expectedVersion"});
  return Result::of(orders::correctProgress(ctx.commandScope(), progressInput(ctx, f)));
}

Result reportProgress(Context& ctx) {
  BodyFields f(ctx.body,
               {"percent", "description", "attachmentFileIds", "reason", "expectedVersion"});
  auto input = progressInput(ctx, f);
  // Up to 20 string ids pass here. The store then requires each one to be an unused progress
  // upload of this order, and the rule layer requires 2..9 files including both an image and a
  // video.
  const auto& ids = f.raw("attachmentFileIds");
  if (!ids.is_array() || ids.size() > 20 ||
      !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_string(); })) {
    throw badRequest("VALIDATION_ERROR", "attachmentFileIds 须为文件 ID 数组",
                     Json{{"field", "attachmentFileIds"}});
  }
  for (const auto& id : ids) input.fileIds.push_back(id.get<std::string>());
  return Result::of(orders::reportProgressOnBehalf(ctx.commandScope(), input));
}

// Both ids come from the path; the version checked is the invitation's, not the order's.
Result cancelInvitation(Context& ctx) {
  BodyFields f(ctx.body, {"reason", "expectedVersion"});
  return Result::of(orders::cancelInvitation(ctx.commandScope(), ctx.param("orderId"),
                                             ctx.param("invitationId"), requireReason(f),
                                             expectedVersion(f)));
}

// The form of one progress file, checked before anything is stored.
orders::ProgressUpload parseProgressForm(std::string_view contentType, std::string_view body) {
  // A body that does not parse as multipart is refused before the purpose or the file is looked
  // at.
  const auto form = parseMultipartForm(contentType, body);
  if (!form) {
    throw badRequest("PROGRESS_MEDIA_FORM_INVALID",
                     "进度凭证须以 multipart/form-data 上传，含 purpose、orderId 与一个 file");
  }
  // A missing form field reads as an empty string, so a missing purpose fails the purpose check
  // and a missing orderId fails the length check.
  const auto field = [&](const char* name) {
    const auto found = form->fields.find(name);
    return found == form->fields.end() ? std::string() : found->second;
  };
  if (field("purpose") != "ORDER_PROGRESS") {
    throw badRequest("PROGRESS_MEDIA_PURPOSE_INVALID", "上传用途必须为 ORDER_PROGRESS");
  }
  const auto orderId = field("orderId");
  if (orderId.empty() || orderId.size() > 64) {
    throw badRequest("VALIDATION_ERROR", "缺少订单 ID", Json{{"field", "orderId"}});
  }
  // The declared type is cut at the first ';' and lower-cased before lookup. For example,
  // "Image/PNG; charset=x" becomes "image/png" and matches the PNG rule.
  auto mime = form->file.contentType.substr(0, form->file.contentType.find(';'));
  std::transform(mime.begin(), mime.end(), mime.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto* rule = std::find_if(std::begin(kMediaRules), std::end(kMediaRules),
                                  [&](const MediaRule& r) { return mime == r.mime; });
  if (rule == std::end(kMediaRules)) {
    throw ApiFailure(415, "PROGRESS_MEDIA_TYPE_UNSUPPORTED",
                     "进度凭证只支持 JPEG/PNG/WebP 图片和 MP4/MOV 视频");
  }
  // Empty files are refused before the size check, and the limit depends on the type. For
  // video/mp4 it is 100 * 1048576 = 104857600 bytes, so a 104857601-byte clip gets 413 with
  // maxBytes 104857600.
  const auto size = static_cast<std::int64_t>(form->file.content.size());
  if (size == 0) throw badRequest("PROGRESS_MEDIA_EMPTY", "进度凭证不能为空");
  if (size > rule->maxMiB * kMiB) {
    throw ApiFailure(413, "PROGRESS_MEDIA_TOO_LARGE",
                     "进度凭证不能超过 " + std::to_string(rule->maxMiB) + " MB",
                     Json{{"maxBytes", rule->maxMiB * kMiB}});
  }
  // The bytes must agree with the declared type according to uploadContentMatches. Only then is
  // the upload handed to the store, which checks the order and its allowed actions.
  if (!uploadContentMatches(rule->mime, form->file.content)) {
    throw unprocessable("PROGRESS_MEDIA_CONTENT_MISMATCH", "文件内容与声明的类型不符");
  }
  // The MIME type passed on is the rule's own string, not the client's header value with its case
  // and parameters.
  return orders::ProgressUpload{orderId, form->file.filename, rule->mime, form->file.content};
}

Result uploadMedia(Context& ctx) {
  // A missing Content-Type header is passed on as an empty string.
  const auto contentType = ctx.request.header("content-type").value_or("");
  const auto form = parseProgressForm(contentType, ctx.request.body);
  return Result::of(orders::storeProgressMedia(ctx.commandScope(), form));
}

}  // namespace

// Binds each operation name to its permission set and handler. The entries decide only who may
// call; the store functions carry the business checks.
void registerDispatchHandlers(App& app) {
  auto& d = app.dispatcher();
  d.add("dispatchCandidates", {Access::allOf({"order.read", "assignment.manage"}), candidates});
  d.add("dispatchAssign", {kDispatcher, assign});
  d.add("dispatchReassign", {kDispatcher, reassign});
  d.add("dispatchAddServiceProvider", {kDispatcher, addProvider});
  d.add("dispatchUpdateCollaborationShares", {kDispatcher, updateShares});
  d.add("dispatchRemoveServiceProvider", {kDispatcher, removeProvider});
  d.add("dispatchCancelServiceProviderInvitation", {kDispatcher, cancelInvitation});
  d.add("dispatchProgressCorrection", {Access::allOf({"progress.correct"}), correctProgress});
  d.add("dispatchProgressOnBehalf", {Access::allOf({"progress.report-on-behalf"}), reportProgress});
  // The upload handler is registered with rawBody set, so it works on ctx.request.body as
  // received.
  Handler media{Access::allOf({"progress.report-on-behalf"}), uploadMedia};
  media.rawBody = true;
  d.add("orderProgressMediaUpload", media);
}

}  // namespace krov::devapi
