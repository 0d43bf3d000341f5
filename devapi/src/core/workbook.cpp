/*
 * Builds a one-sheet .xlsx in a scratch file using libxlsxwriter in constant-memory mode, then
 * reads the finished file back as a string. ScratchFile deletes the file on every exit path.
 * WorkbookCloser closes a workbook that an error left open. check turns each library error into an
 * exception.
 */
#include "core/workbook.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/ids.h"

namespace krov::devapi {
namespace {

struct WorkbookCloser {
  // This closer runs only when an exception leaves the workbook open; the normal path releases the
  // workbook and closes it itself.
  void operator()(lxw_workbook* wb) const {
    if (wb) workbook_close(wb);
  }
};

// Removes the scratch file however the export ends.
struct ScratchFile {
  std::filesystem::path path;
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

void check(lxw_error error) {
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(std::string("xlsx export failed: ") + lxw_strerror(error));
  }
}

}  // namespace

std::string oneSheetWorkbook(const std::string& sheetName,
                             const std::vector<WorkbookColumn>& columns,
                             const std::vector<std::vector<WorkbookCell>>& rows,
                             const std::string& scratchDir) {
  // A UUID in the name keeps concurrent exports in the same directory from colliding.
  ScratchFile scratch{std::filesystem::path(scratchDir) / ("export-" + newUuid() + ".xlsx")};
  {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    options.tmpdir = const_cast<char*>(scratchDir.c_str());
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
        workbook_new_opt(scratch.path.string().c_str(), &options));
    if (!workbook) throw std::runtime_error("xlsx export failed: cannot create workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), sheetName.c_str());
    if (!sheet) throw std::runtime_error("xlsx export failed: cannot add the sheet");
    lxw_format* header = workbook_add_format(workbook.get());
    format_set_bold(header);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      check(worksheet_set_column(sheet, col, col, columns[c].width, nullptr));
      check(worksheet_write_string(sheet, 0, col, columns[c].title.c_str(), header));
    }
    // Freezing one row and no columns keeps the header visible while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t r = 1;
    for (const auto& row : rows) {
      // Cells beyond the column count are dropped, and short rows leave their remaining cells
      // blank.
      for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        if (const auto* text = std::get_if<std::string>(&row[c])) {
          // An empty string writes nothing, leaving the cell blank rather than holding empty text.
          if (!text->empty()) check(worksheet_write_string(sheet, r, col, text->c_str(), nullptr));
        } else {
          check(worksheet_write_number(sheet, r, col, std::get<double>(row[c]), nullptr));
        }
      }
      ++r;
    }
    // The workbook is released before closing, so the deleter cannot close it a second time and
    // the close error can be checked. The file is complete only after this close.
    lxw_workbook* raw = workbook.release();
    check(workbook_close(raw));
  }
  // The scratch file is removed only when the function returns, after its bytes have been copied
  // into the result.
  std::ifstream in(scratch.path, std::ios::binary);
  if (!in) throw std::runtime_error("xlsx export failed: workbook not written");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace krov::devapi
