#pragma once
// One-sheet .xlsx files for exports. Cells are written as text or numbers, never formulas, so
// an exported value that starts with "=" stays a value in the spreadsheet.
#include <string>
#include <variant>
#include <vector>

namespace krov::devapi {

using WorkbookCell = std::variant<std::string, double>;

struct WorkbookColumn {
  std::string title;
  double width = 16;
};

// The bytes of a workbook with one sheet: a bold header row, frozen, then `rows`.
// `scratchDir` holds the file libxlsxwriter writes while it builds the workbook.
std::string oneSheetWorkbook(const std::string& sheetName,
                             const std::vector<WorkbookColumn>& columns,
                             const std::vector<std::vector<WorkbookCell>>& rows,
                             const std::string& scratchDir);

}  // namespace krov::devapi
