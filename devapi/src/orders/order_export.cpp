/*
 * Renders export rows into an .xlsx workbook and returns its bytes. libxlsxwriter writes to a
 * file, so the workbook is built in a uniquely named scratch file in the given directory, closed
 * to write it out, and read back whole. ScratchFile's destructor removes the file on every exit
 * path. A frozen header row with fixed column widths comes first, then one row per export row in
 * the same column order, with timestamps shown in UTC+8. Any library error becomes
 * std::runtime_error through check.
 */
#include "orders/order_export.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/ids.h"

namespace krov::devapi::orders {
namespace {

// unique_ptr deleter: if an exception ends the build early, the workbook is still closed and the
// library's resources are released.
struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    if (wb) workbook_close(wb);
  }
};

// Removes the scratch file however the export ends.
struct ScratchFile {
  std::filesystem::path path;
  // Uses the error_code overload so the destructor never throws; a file that was never created is
  // simply skipped.
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// Fixed UTC+8 offset with no daylight saving, added before the value is split into days.
constexpr std::int64_t kChinaOffsetMs = 8LL * 3600 * 1000;

std::string chinaTime(std::int64_t epochMs) {
  const auto local = epochMs + kChinaOffsetMs;
  auto days = local / 86400000;
  // Floor division: for local -1 ms, C++ gives days 0 and rem -1, which becomes days -1 and rem
  // 86,399,999, printed as 1969-12-31 23:59.
  auto rem = local % 86400000;
  if (rem < 0) {
    rem += 86400000;
    --days;
  }
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  const auto z = days + 719468;
  // Worked example for epochMs 0: local is 28,800,000, days 0, z 719,468, era 4, doe 135,080, yoe
  // 369, doy 306, mp 10, d 1, m 1, y 1970, giving "1970-01-01 08:00".
  const auto era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = z - era * 146097;
  const auto yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const auto doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const auto mp = (5 * doy + 2) / 153;
  const auto d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp 10 and 11 are January and February of the next year, hence
  // the +1 in y.
  const auto m = mp < 10 ? mp + 3 : mp - 9;
  const auto y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[64];
  // Seconds are dropped, so a time of 08:00:59 prints as 08:00.
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d),
                static_cast<long long>(rem / 3600000), static_cast<long long>(rem / 60000 % 60));
  return text;
}

// libxlsxwriter reports errors as return codes; each call is wrapped so the first failure aborts
// the export with the library's message.
void check(lxw_error error) {
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(std::string("xlsx export failed: ") + lxw_strerror(error));
  }
}

}  // namespace

std::string ordersWorkbook(const std::vector<ExportRow>& rows, const std::string& scratchDir) {
  // The newUuid part of the name keeps concurrent exports from sharing a scratch file.
  ScratchFile scratch{std::filesystem::path(scratchDir) / ("orders-export-" + newUuid() + ".xlsx")};
  {
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
        workbook_new(scratch.path.string().c_str()));
    // workbook_new returns null when it cannot set up the workbook, and the export stops here.
    if (!workbook) throw std::runtime_error("xlsx export failed: cannot create workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "订单");
    lxw_format* header = workbook_add_format(workbook.get());
    format_set_bold(header);
    lxw_format* money = workbook_add_format(workbook.get());
    format_set_num_format(money, "#,##0.00");

    // Pairs of header text and column width, in the order the row loop writes the columns.
    const std::vector<std::pair<const char*, double>> columns = {
        {"订单编号", 20}, {"订单标题", 30}, {"游戏", 12},           {"服务", 14},
        {"订单类型", 12}, {"订单状态", 14}, {"老板编号", 12},       {"老板昵称", 14},
        {"指定打手", 18}, {"接单打手", 18}, {"订单金额（元）", 14}, {"进度（%）", 10},
        {"截止时间", 18}, {"创建时间", 18}, {"更新时间", 18}};
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      check(worksheet_set_column(sheet, col, col, columns[c].second, nullptr));
      check(worksheet_write_string(sheet, 0, col, columns[c].first, header));
    }
    // Freezes the first row so the headers stay visible while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    // Data starts at row 1, under header row 0.
    lxw_row_t r = 1;
    for (const auto& row : rows) {
      check(worksheet_write_string(sheet, r, 0, row.orderNo.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 1, row.title.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 2, row.gameName.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 3, row.serviceName.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 4, row.orderType.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 5, row.status.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 6, row.ownerNo.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 7, row.ownerName.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 8, row.designatedProvider.c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 9, row.assignedProvider.c_str(), nullptr));
      // Fen to yuan: exact for every amount below 2^53 fen.
      check(worksheet_write_number(sheet, r, 10, static_cast<double>(row.amountMinor) / 100.0,
                                   money));
      check(
          worksheet_write_number(sheet, r, 11, static_cast<double>(row.progressPercent), nullptr));
      // A missing deadline is written as an empty string cell.
      check(worksheet_write_string(
          sheet, r, 12, row.deadlineMs ? chinaTime(*row.deadlineMs).c_str() : "", nullptr));
      check(worksheet_write_string(sheet, r, 13, chinaTime(row.createdMs).c_str(), nullptr));
      check(worksheet_write_string(sheet, r, 14, chinaTime(row.updatedMs).c_str(), nullptr));
      ++r;
    }
    // The pointer is released before closing so the deleter cannot close it a second time; the
    // close writes the file, and its error is checked here.
    lxw_workbook* raw = workbook.release();
    check(workbook_close(raw));
  }
  // The file is read only after the workbook scope has closed it, and a missing file throws. The
  // scratch file is removed when the function returns.
  std::ifstream in(scratch.path, std::ios::binary);
  if (!in) throw std::runtime_error("xlsx export failed: workbook not written");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace krov::devapi::orders
