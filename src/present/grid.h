// The text-table formatter: a header and rows rendered as a bordered
// plain-text grid, CSV, HTML or LaTeX. The row writers (append_...) render
// one row at a time into a caller's buffer, for tables whose rows are never
// held all at once; the Grid holds a small table whole.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::present {

// One cell: a text, or null (rendered empty).
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// A row stored once and shown `times` times in a row.
struct RowRun {
  size_t row = 0;
  long long times = 1;
};

// The table: header names, the distinct rows, and the order in which rows
// show. Repeating a row costs a RowRun, not a copy. Every column is
// left-aligned. Rows hold one cell per header name.
struct Grid {
  std::vector<std::string> header;
  std::vector<Row> rows;
  std::vector<RowRun> order;
};

// Appends `row` to `grid`, shown `times` times (none when times <= 0).
void add_row(Grid& grid, Row row, long long times = 1);

// The bordered grid: a "+---+" rule above and below the header and below
// the last row, "| content |" lines whose columns are as wide as their
// widest line measured without SGR sequences; a multi-line cell makes its
// row as tall as needed, top-aligned. Every line ends with LF. A grid
// without columns writes nothing.
void write_grid(const Grid& grid, std::FILE* out);

// CSV (RFC 4180): comma separated, a field that holds a comma, a quotation
// mark, CR or LF is quoted with inner quotes doubled, each record ends with
// CRLF; a null cell is an empty field. Without columns, every record is an
// empty line.
void write_csv(const Grid& grid, std::FILE* out);

// An HTML <table> with <thead> and <tbody>; cells escaped (& < > " ').
// A null cell is an empty <td>. Lines end with LF.
void write_html(const Grid& grid, std::FILE* out);

// A LaTeX tabular with one left-aligned column per header name; the
// special characters & % $ # _ { } ~ ^ \ are escaped and line breaks in a
// cell become spaces. Lines end with LF. A grid without columns writes
// nothing (a tabular needs a column).
void write_latex(const Grid& grid, std::FILE* out);

// The rendering of one of the writers above as a text, for tests and small
// tables.
std::string render_to_string(void (*writer)(const Grid&, std::FILE*), const Grid& grid);

// ---- Row writers: what the writers above are made of. A null cell is
// given as an empty text.

// The bordered grid's rule line for columns of `widths`, with its LF.
void append_grid_rule(const std::vector<size_t>& widths, std::string& out);

// The grid lines of one row: the cells split at LF, the row as tall as its
// tallest cell, each line of a cell filled out to its column's width. With
// `red`, each line of each cell is written as red() writes it, measured
// without its styling.
void append_grid_row(std::span<const std::string_view> cells, const std::vector<size_t>& widths, bool red,
                     std::string& out);

// One CSV record with its CRLF.
void append_csv_record(std::span<const std::string_view> cells, std::string& out);

// The HTML table's opening, header row and <tbody> line.
void append_html_head(std::span<const std::string_view> header, std::string& out);
// One HTML row of <td> cells.
void append_html_row(std::span<const std::string_view> cells, std::string& out);
// The HTML table's closing lines.
void append_html_tail(std::string& out);

// The LaTeX tabular's opening, header row and rule (for at least one
// column).
void append_latex_head(std::span<const std::string_view> header, std::string& out);
// One LaTeX row.
void append_latex_row(std::span<const std::string_view> cells, std::string& out);
// The LaTeX tabular's closing lines.
void append_latex_tail(std::string& out);

}  // namespace vestrimo::present
