/*
 * Converts epoch milliseconds to ISO-8601 UTC text and to HTTP dates, and parses ISO text back to
 * milliseconds. Both formatters share civilFromMs, which splits an instant into calendar date,
 * time of day and weekday using C++20 chrono. The parser accepts only a strict form and checks the
 * calendar date and time ranges itself.
 */
#include "core/iso_time.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <regex>

namespace krov::devapi {
namespace {

struct Civil {
  int year;
  unsigned month, day, hour, minute, second, millis, weekday;
};

Civil civilFromMs(std::int64_t epochMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> tp{milliseconds{epochMs}};
  // floor rounds toward earlier days, so a negative instant still lands on the right day with a
  // non-negative time of day.
  const auto dayPoint = floor<days>(tp);
  const year_month_day ymd{dayPoint};
  const hh_mm_ss<milliseconds> tod{tp - dayPoint};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<unsigned>(ymd.month()),
               static_cast<unsigned>(ymd.day()),
               static_cast<unsigned>(tod.hours().count()),
               static_cast<unsigned>(tod.minutes().count()),
               static_cast<unsigned>(tod.seconds().count()),
               static_cast<unsigned>(tod.subseconds().count()),
               weekday{dayPoint}.c_encoding()};
}

}  // namespace

std::string isoFromMs(std::int64_t epochMs) {
  const auto c = civilFromMs(epochMs);
  std::array<char, 32> buf{};
  std::snprintf(buf.data(), buf.size(), "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ", c.year, c.month,
                c.day, c.hour, c.minute, c.second, c.millis);
  return buf.data();
}

std::optional<std::int64_t> msFromIso(std::string_view text) {
  static const std::regex kIso(
      R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.(\d{1,9}))?(Z|([+-])(\d{2}):(\d{2}))$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, kIso)) return std::nullopt;
  // stoi cannot overflow here, because the regex limits every group to at most four digits.
  auto num = [&](int i) { return std::stoi(m[i].str()); };
  using namespace std::chrono;
  const year_month_day ymd{year{num(1)}, month{static_cast<unsigned>(num(2))},
                           day{static_cast<unsigned>(num(3))}};
  // ymd.ok() rejects dates such as February 30. Hours above 23 and a seconds value of 60 are
  // rejected as well.
  if (!ymd.ok() || num(4) > 23 || num(5) > 59 || num(6) > 59) return std::nullopt;
  std::int64_t ms = duration_cast<milliseconds>(sys_days{ymd}.time_since_epoch()).count();
  ms += (num(4) * 3600LL + num(5) * 60LL + num(6)) * 1000LL;
  if (m[8].matched) {
    // The fraction is cut or padded to milliseconds: ".5" becomes 500 and ".123456" becomes 123.
    std::string frac = m[8].str();
    frac.resize(3, '0');
    ms += std::stoi(frac);
  }
  if (m[10].matched) {
    const std::int64_t offset = (num(11) * 60LL + num(12)) * 60'000LL;
    // An offset ahead of UTC is subtracted, so "08:00:00+08:00" gives midnight UTC.
    ms += m[10].str() == "+" ? -offset : offset;
  }
  return ms;
}

std::string httpDate(std::int64_t epochMs) {
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto c = civilFromMs(epochMs);
  std::array<char, 40> buf{};
  // c_encoding counts Sunday as 0, which matches the order of kDays. Months start at 1, hence the
  // minus one.
  std::snprintf(buf.data(), buf.size(), "%s, %02u %s %04d %02u:%02u:%02u GMT", kDays[c.weekday],
                c.day, kMonths[c.month - 1], c.year, c.hour, c.minute, c.second);
  return buf.data();
}

}  // namespace krov::devapi
