#include "present/grid.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"
#include "base/output_buffer.h"
#include "present/measure.h"
#include "present/style.h"

namespace vestrimo::present {

namespace {

std::string_view cell_text(const Cell& cell) {
  return cell ? std::string_view(*cell) : std::string_view();
}

std::vector<std::string_view> row_views(const Row& row) {
  std::vector<std::string_view> views;
  views.reserve(row.size());
  for (const Cell& cell : row) views.push_back(cell_text(cell));
  return views;
}

std::vector<std::string_view> header_views(const Grid& grid) {
  return std::vector<std::string_view>(grid.header.begin(), grid.header.end());
}

void check_row_size(const Grid& grid, const Row& row) {
  if (row.size() != grid.header.size())
    base::fail("table row has " + std::to_string(row.size()) + " cells for " +
               std::to_string(grid.header.size()) + " columns");
}

// Writes each row of the grid, `times` times over, through `append_row`.
template <typename AppendRow>
void write_rows(const Grid& grid, base::OutputBuffer& out, const AppendRow& append_row) {
  std::string row_text;
  for (const RowRun& run : grid.order) {
    row_text.clear();
    append_row(row_views(grid.rows[run.row]), row_text);
    for (long long i = 0; i < run.times; ++i) {
      out.text += row_text;
      out.spill();
    }
  }
}

void append_csv_field(std::string_view text, std::string& out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  while (true) {
    const std::size_t quote = text.find('"');
    out += text.substr(0, quote);
    if (quote == std::string_view::npos) break;
    out += "\"\"";
    text.remove_prefix(quote + 1);
  }
  out += '"';
}

void append_html_escaped(std::string_view text, std::string& out) {
  std::size_t done = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view escape;
    switch (text[i]) {
      case '&':
        escape = "&amp;";
        break;
      case '<':
        escape = "&lt;";
        break;
      case '>':
        escape = "&gt;";
        break;
      case '"':
        escape = "&quot;";
        break;
      case '\'':
        escape = "&#x27;";
        break;
      default:
        continue;
    }
    out.append(text.data() + done, i - done);
    out += escape;
    done = i + 1;
  }
  out.append(text.data() + done, text.size() - done);
}

void append_html_cells(std::span<const std::string_view> cells, std::string_view tag, std::string& out) {
  out += "    <tr>";
  for (std::string_view cell : cells) {
    out += '<';
    out += tag;
    out += '>';
    append_html_escaped(cell, out);
    out += "</";
    out += tag;
    out += '>';
  }
  out += "</tr>\n";
}

// The bytes that a LaTeX cell writes otherwise than as they stand.
constexpr std::array<bool, 256> kLatexSpecial = [] {
  std::array<bool, 256> special{};
  for (char c : {'&', '%', '$', '#', '_', '{', '}', '~', '^', '\\', '\n', '\r'})
    special[static_cast<unsigned char>(c)] = true;
  return special;
}();

void append_latex_escaped(std::string_view text, std::string& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (true) {
    const char* run = p;
    while (p < end && !kLatexSpecial[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) return;
    switch (*p) {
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
      default:  // & % $ # _ { }
        out += '\\';
        out += *p;
    }
    ++p;
  }
}

}  // namespace

void add_row(Grid& grid, Row row, long long times) {
  if (times <= 0) return;
  check_row_size(grid, row);
  grid.rows.push_back(std::move(row));
  grid.order.push_back(RowRun{grid.rows.size() - 1, times});
}

void append_grid_rule(const std::vector<size_t>& widths, std::string& out) {
  out += '+';
  for (size_t w : widths) {
    out.append(w + 2, '-');
    out += '+';
  }
  out += '\n';
}

void append_grid_row(std::span<const std::string_view> cells, const std::vector<size_t>& widths, bool red,
                     std::string& out) {
  // The part of each cell not written yet; a cell out of lines shows empty,
  // without styling.
  struct Rest {
    std::string_view text;
    bool has_line = true;
  };
  Rest few[16];
  std::vector<Rest> many;
  Rest* rest = few;
  if (cells.size() > std::size(few)) {
    many.resize(cells.size());
    rest = many.data();
  }
  for (size_t c = 0; c < cells.size(); ++c) rest[c].text = cells[c];
  bool more = true;
  while (more) {
    more = false;
    out += '|';
    for (size_t c = 0; c < cells.size(); ++c) {
      if (!rest[c].has_line) {
        out.append(widths[c] + 2, ' ');
        out += '|';
        continue;
      }
      std::string_view line = rest[c].text;
      // A null cell's view has no data to search.
      const void* feed = line.empty() ? nullptr : std::memchr(line.data(), '\n', line.size());
      if (feed) {
        const auto length = static_cast<size_t>(static_cast<const char*>(feed) - line.data());
        rest[c].text = line.substr(length + 1);
        line = line.substr(0, length);
        more = true;
      } else {
        rest[c].has_line = false;
      }
      out += ' ';
      if (red) {
        append_red(line, out);
      } else {
        out += line;
      }
      out.append(widths[c] - visible_width(line) + 1, ' ');
      out += '|';
    }
    out += '\n';
  }
}

void append_csv_record(std::span<const std::string_view> cells, std::string& out) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    append_csv_field(cells[i], out);
  }
  out += "\r\n";
}

void append_html_head(std::span<const std::string_view> header, std::string& out) {
  out += "<table>\n  <thead>\n";
  append_html_cells(header, "th", out);
  out += "  </thead>\n  <tbody>\n";
}

void append_html_row(std::span<const std::string_view> cells, std::string& out) {
  append_html_cells(cells, "td", out);
}

void append_html_tail(std::string& out) {
  out += "  </tbody>\n</table>\n";
}

void append_latex_head(std::span<const std::string_view> header, std::string& out) {
  out += "\\begin{tabular}{";
  out.append(header.size(), 'l');
  out += "}\n\\hline\n";
  append_latex_row(header, out);
  out += "\\hline\n";
}

void append_latex_row(std::span<const std::string_view> cells, std::string& out) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += " & ";
    append_latex_escaped(cells[i], out);
  }
  out += " \\\\\n";
}

void append_latex_tail(std::string& out) {
  out += "\\hline\n\\end{tabular}\n";
}

void write_grid(const Grid& grid, std::FILE* file) {
  if (grid.header.empty()) return;
  std::vector<size_t> widths;
  for (const std::string& name : grid.header) widths.push_back(widest_line(name));
  for (const Row& row : grid.rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], widest_line(cell_text(row[c])));

  base::OutputBuffer out(file);
  append_grid_rule(widths, out.text);
  append_grid_row(header_views(grid), widths, false, out.text);
  append_grid_rule(widths, out.text);
  write_rows(grid, out, [&widths](const std::vector<std::string_view>& cells, std::string& text) {
    append_grid_row(cells, widths, false, text);
  });
  if (!grid.order.empty()) append_grid_rule(widths, out.text);
  out.flush();
}

void write_csv(const Grid& grid, std::FILE* file) {
  base::OutputBuffer out(file);
  append_csv_record(header_views(grid), out.text);
  write_rows(grid, out, [](const std::vector<std::string_view>& cells, std::string& text) {
    append_csv_record(cells, text);
  });
  out.flush();
}

void write_html(const Grid& grid, std::FILE* file) {
  base::OutputBuffer out(file);
  append_html_head(header_views(grid), out.text);
  write_rows(grid, out, [](const std::vector<std::string_view>& cells, std::string& text) {
    append_html_row(cells, text);
  });
  append_html_tail(out.text);
  out.flush();
}

void write_latex(const Grid& grid, std::FILE* file) {
  if (grid.header.empty()) return;
  base::OutputBuffer out(file);
  append_latex_head(header_views(grid), out.text);
  write_rows(grid, out, [](const std::vector<std::string_view>& cells, std::string& text) {
    append_latex_row(cells, text);
  });
  append_latex_tail(out.text);
  out.flush();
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
