#include "present/grid.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/failure.h"
#include "present/measure.h"

namespace vestrimo::present {

namespace {

// Collects output and hands it to stdio in large pieces.
struct Output {
  std::FILE* file;
  std::string buffer;

  explicit Output(std::FILE* f) : file(f) {}
  ~Output() { flush(); }
  void add(std::string_view text) {
    buffer += text;
    if (buffer.size() >= (1 << 16)) flush();
  }
  void flush() {
    if (!buffer.empty()) std::fwrite(buffer.data(), 1, buffer.size(), file);
    buffer.clear();
  }
};

std::string_view cell_text(const Cell& cell) {
  return cell ? std::string_view(*cell) : std::string_view();
}

size_t widest_line(std::string_view text) {
  size_t widest = 0;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    widest = std::max(widest,
                      visible_width(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return widest;
    start = end + 1;
  }
}

std::string rule_line(const std::vector<size_t>& widths) {
  std::string line = "+";
  for (size_t w : widths) {
    line.append(w + 2, '-');
    line += '+';
  }
  line += '\n';
  return line;
}

// Appends the grid lines of one row to `out`: each cell split into lines,
// the row as tall as its tallest cell, each line padded to its column's
// width. `rest` is scratch space.
void append_row_lines(const Row& row, const std::vector<size_t>& widths, std::vector<std::string_view>& rest,
                      std::string& out) {
  rest.clear();
  size_t height = 1;
  for (const Cell& cell : row) {
    rest.push_back(cell_text(cell));
    height =
        std::max(height, 1 + static_cast<size_t>(std::count(rest.back().begin(), rest.back().end(), '\n')));
  }
  for (size_t i = 0; i < height; ++i) {
    out += '|';
    for (size_t c = 0; c < rest.size(); ++c) {
      std::string_view text = rest[c];
      size_t end = text.find('\n');
      if (end != std::string_view::npos) {
        rest[c] = text.substr(end + 1);
        text = text.substr(0, end);
      } else {
        rest[c] = std::string_view();
      }
      out += ' ';
      out += text;
      out.append(widths[c] - visible_width(text) + 1, ' ');
      out += '|';
    }
    out += '\n';
  }
}

std::vector<std::string_view> row_views(const Row& row) {
  std::vector<std::string_view> views;
  views.reserve(row.size());
  for (const Cell& cell : row) views.push_back(cell_text(cell));
  return views;
}

void check_row_size(const Grid& grid, const Row& row) {
  if (row.size() != grid.header.size())
    base::fail("table row has " + std::to_string(row.size()) + " cells for " +
               std::to_string(grid.header.size()) + " columns");
}

// Writes `text` `times` times.
void repeat(Output& out, std::string_view text, long long times) {
  for (long long i = 0; i < times; ++i) out.add(text);
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_record(const std::vector<std::string_view>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += csv_field(fields[i]);
  }
  out += "\r\n";
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#x27;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string html_row(const std::vector<std::string_view>& cells, std::string_view tag) {
  std::string out = "    <tr>";
  for (std::string_view cell : cells) {
    out += '<';
    out += tag;
    out += '>';
    out += html_escape(cell);
    out += "</";
    out += tag;
    out += '>';
  }
  out += "</tr>\n";
  return out;
}

std::string latex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
      case '{':
      case '}':
        out += '\\';
        out += c;
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '\n':
      case '\r':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string latex_row(const std::vector<std::string_view>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += " & ";
    out += latex_escape(cells[i]);
  }
  out += " \\\\\n";
  return out;
}

std::vector<std::string_view> header_views(const Grid& grid) {
  return std::vector<std::string_view>(grid.header.begin(), grid.header.end());
}

}  // namespace

void add_row(Grid& grid, Row row, long long times) {
  if (times <= 0) return;
  check_row_size(grid, row);
  grid.rows.push_back(std::move(row));
  grid.order.push_back(RowRun{grid.rows.size() - 1, times});
}

void write_grid(const Grid& grid, std::FILE* file) {
  if (grid.header.empty()) return;
  std::vector<size_t> widths;
  for (const std::string& name : grid.header) widths.push_back(widest_line(name));
  for (const Row& row : grid.rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], widest_line(cell_text(row[c])));

  Output out(file);
  std::string rule = rule_line(widths);
  out.add(rule);
  std::string header_lines;
  std::vector<std::string_view> scratch;
  append_row_lines(Row(grid.header.begin(), grid.header.end()), widths, scratch, header_lines);
  out.add(header_lines);
  out.add(rule);
  std::string lines;
  for (const RowRun& run : grid.order) {
    lines.clear();
    append_row_lines(grid.rows[run.row], widths, scratch, lines);
    repeat(out, lines, run.times);
  }
  if (!grid.order.empty()) out.add(rule);
}

void write_csv(const Grid& grid, std::FILE* file) {
  Output out(file);
  out.add(csv_record(header_views(grid)));
  for (const RowRun& run : grid.order) repeat(out, csv_record(row_views(grid.rows[run.row])), run.times);
}

void write_html(const Grid& grid, std::FILE* file) {
  Output out(file);
  out.add("<table>\n  <thead>\n");
  out.add(html_row(header_views(grid), "th"));
  out.add("  </thead>\n  <tbody>\n");
  for (const RowRun& run : grid.order) repeat(out, html_row(row_views(grid.rows[run.row]), "td"), run.times);
  out.add("  </tbody>\n</table>\n");
}

void write_latex(const Grid& grid, std::FILE* file) {
  if (grid.header.empty()) return;
  Output out(file);
  out.add("\\begin{tabular}{" + std::string(grid.header.size(), 'l') + "}\n\\hline\n");
  out.add(latex_row(header_views(grid)));
  out.add("\\hline\n");
  for (const RowRun& run : grid.order) repeat(out, latex_row(row_views(grid.rows[run.row])), run.times);
  out.add("\\hline\n\\end{tabular}\n");
}

std::string render_to_string(void (*writer)(const Grid&, std::FILE*), const Grid& grid) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  if (!stream) base::fail("cannot open a memory stream");
  try {
    writer(grid, stream);
  } catch (...) {
    std::fclose(stream);
    std::free(data);
    throw;
  }
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

}  // namespace vestrimo::present
