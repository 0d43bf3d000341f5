/*
 * Builds the success and error JSON envelopes and reads list pagination from the query string.
 * Pagination values are parsed strictly, and pageMeta derives the page count from the total.
 */
#include "http/envelope.h"

#include <charconv>

namespace krov::devapi {
namespace {

std::int64_t positiveInteger(const Request& request, const std::string& name, std::int64_t fallback,
                             std::int64_t max) {
  // An absent parameter uses the fallback. Present text must be all digits as from_chars reads it,
  // so "", "+2", " 2" and "2x" are refused, as are 0 and values over max.
  const auto text = request.queryValue(name);
  if (!text) return fallback;
  std::int64_t value = 0;
  const auto* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > max) {
    throw badRequest("INVALID_PAGINATION", "分页参数不正确", Json{{"field", name}, {"max", max}});
  }
  return value;
}

}  // namespace

Json successBody(Json data, Json meta, const std::string& requestId) {
  Json body{{"data", std::move(data)}};
  // A null meta is left out of the body entirely.
  if (!meta.is_null()) body["meta"] = std::move(meta);
  body["requestId"] = requestId;
  return body;
}

Json errorBody(const ApiFailure& failure, const std::string& requestId) {
  // Null details become an empty object, so error.details is always an object.
  return Json{{"error",
               {{"code", failure.code()},
                {"name", errorNameForStatus(failure.status())},
                {"message", failure.message()},
                {"details", failure.details().is_null() ? Json::object() : failure.details()}}},
              {"requestId", requestId}};
}

PageRequest parsePageRequest(const Request& request) {
  PageRequest page;
  page.page = positiveInteger(request, "page", 1, 1'000'000);
  page.pageSize = positiveInteger(request, "pageSize", 20, 100);
  return page;
}

Json pageMeta(const PageRequest& page, std::int64_t total) {
  // This is ceiling division: a total of 41 with pageSize 20 gives 3 pages, and a total of 0 gives
  // 0 pages.
  const std::int64_t pageCount = total == 0 ? 0 : (total + page.pageSize - 1) / page.pageSize;
  return Json{
      {"page", page.page}, {"pageSize", page.pageSize}, {"pageCount", pageCount}, {"total", total}};
}

}  // namespace krov::devapi
