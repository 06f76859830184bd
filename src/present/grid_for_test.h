// Test support: a small table held whole and rendered through the row
// writers of present/grid.h, as the result table renders its rows one at a
// time: a reference for the grid's own tests and for the table forms.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "present/grid.h"
#include "present/measure.h"

namespace vestrimo::present {

// One cell: a text, or null (rendered empty).
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// Header names and rows, each row shown `times` times.
struct Grid {
  std::vector<std::string> header;
  std::vector<std::pair<Row, long long>> rows;
};

inline void add_row(Grid& grid, Row row, long long times = 1) {
  if (times > 0) grid.rows.emplace_back(std::move(row), times);
}

enum class GridForm { kGrid, kCsv, kHtml, kLatex };

// The table in `form`; a grid or LaTeX table without columns is nothing.
inline std::string render(const Grid& grid, GridForm form) {
  const std::vector<std::string_view> header(grid.header.begin(), grid.header.end());
  std::string out;
  if (header.empty() && (form == GridForm::kGrid || form == GridForm::kLatex)) return out;
  std::vector<size_t> widths;
  for (std::string_view name : header) widths.push_back(widest_line(name));
  for (const auto& [row, times] : grid.rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], widest_line(row[c].value_or("")));
  if (form == GridForm::kGrid) {
    append_grid_rule(widths, out);
    append_grid_row(header, widths, false, out);
    append_grid_rule(widths, out);
  } else if (form == GridForm::kCsv) {
    append_csv_record(header, out);
  } else if (form == GridForm::kHtml) {
    append_html_head(header, out);
  } else {
    append_latex_head(header, out);
  }
  for (const auto& [row, times] : grid.rows) {
    std::vector<std::string_view> cells;
    for (const Cell& cell : row) cells.push_back(cell ? std::string_view(*cell) : std::string_view());
    for (long long i = 0; i < times; ++i) {
      if (form == GridForm::kGrid) append_grid_row(cells, widths, false, out);
      if (form == GridForm::kCsv) append_csv_record(cells, out);
      if (form == GridForm::kHtml) append_html_row(cells, out);
      if (form == GridForm::kLatex) append_latex_row(cells, out);
    }
  }
  if (form == GridForm::kGrid && !grid.rows.empty()) append_grid_rule(widths, out);
  if (form == GridForm::kHtml) append_html_tail(out);
  if (form == GridForm::kLatex) append_latex_tail(out);
  return out;
}

}  // namespace vestrimo::present
