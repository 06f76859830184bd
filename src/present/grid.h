// The text-table formatter: a header and rows rendered as a bordered
// plain-text grid, CSV, HTML or LaTeX, one row at a time into a caller's
// buffer, so that a table's rows are never held all at once.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::present {

// A null cell is given as an empty text.

// The bordered grid: a "+---+" rule above and below the header and below
// the last row, "| content |" lines whose columns are as wide as their
// widest line measured without SGR sequences; a multi-line cell makes its
// row as tall as needed, top-aligned. Every line ends with LF.
//
// The rule line for columns of `widths`, with its LF.
void append_grid_rule(const std::vector<size_t>& widths, std::string& out);

// The grid lines of one row: the cells split at LF, the row as tall as its
// tallest cell, each line of a cell filled out to its column's width. With
// `red`, each line of each cell is written as red() writes it, measured
// without its styling.
void append_grid_row(std::span<const std::string_view> cells, const std::vector<size_t>& widths, bool red,
                     std::string& out);

// CSV (RFC 4180): comma separated, a field that holds a comma, a quotation
// mark, CR or LF quoted with inner quotes doubled. One record with its CRLF.
void append_csv_record(std::span<const std::string_view> cells, std::string& out);

// An HTML <table> with <thead> and <tbody>, cells escaped (& < > " '),
// lines ending with LF. The opening, header row and <tbody> line.
void append_html_head(std::span<const std::string_view> header, std::string& out);
// One HTML row of <td> cells.
void append_html_row(std::span<const std::string_view> cells, std::string& out);
// The HTML table's closing lines.
void append_html_tail(std::string& out);

// A LaTeX tabular with one left-aligned column per header name; the
// special characters & % $ # _ { } ~ ^ \ escaped and line breaks in a cell
// written as spaces. The opening, header row and rule (for at least one
// column).
void append_latex_head(std::span<const std::string_view> header, std::string& out);
// One LaTeX row.
void append_latex_row(std::span<const std::string_view> cells, std::string& out);
// The LaTeX tabular's closing lines.
void append_latex_tail(std::string& out);

}  // namespace vestrimo::present
