/*
 * Maps HTTP statuses to error names and builds the common ApiFailure refusals, each with a fixed
 * status.
 */
#include "http/api_failure.h"

namespace krov::devapi {

// 400 and 422 share ValidationError. An unlisted status from 500 up, such as 503, gives
// InternalServerError, and any other unlisted status, such as 418, gives ApplicationError.
std::string errorNameForStatus(int status) {
  switch (status) {
    case 400:
    case 422:
      return "ValidationError";
    case 401:
      return "UnauthorizedError";
    case 403:
      return "ForbiddenError";
    case 404:
      return "NotFoundError";
    case 405:
      return "MethodNotAllowedError";
    case 409:
      return "ConflictError";
    case 413:
      return "PayloadTooLargeError";
    case 426:
      return "UpgradeRequiredError";
    case 429:
      return "RateLimitError";
    case 501:
      return "NotImplementedError";
    default:
      return status >= 500 ? "InternalServerError" : "ApplicationError";
  }
}

ApiFailure badRequest(std::string code, std::string message, Json details) {
  return ApiFailure(400, std::move(code), std::move(message), std::move(details));
}
// Always 401 with code UNAUTHORIZED and a fixed message.
ApiFailure unauthorized() { return ApiFailure(401, "UNAUTHORIZED", "登录状态已失效，请重新登录"); }
// Always 403 FORBIDDEN with a fixed message; only the details vary.
ApiFailure forbidden(Json details) {
  return ApiFailure(403, "FORBIDDEN", "当前账号没有操作权限", std::move(details));
}
ApiFailure notFound(std::string code, std::string message, Json details) {
  return ApiFailure(404, std::move(code), std::move(message), std::move(details));
}
ApiFailure conflict(std::string code, std::string message, Json details) {
  return ApiFailure(409, std::move(code), std::move(message), std::move(details));
}
ApiFailure unprocessable(std::string code, std::string message, Json details) {
  return ApiFailure(422, std::move(code), std::move(message), std::move(details));
}

}  // namespace krov::devapi
