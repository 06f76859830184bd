/*
 * Turns rows of cell texts into a bordered text grid, CSV, HTML or LaTeX by appending to the
 * caller's string. Nothing is kept between calls, so the caller sets the order: the opening part
 * where the form has one, one call per row, then the closing part. For the grid the caller also
 * draws the rules, and must pass the same widths to rules and rows or the borders no longer line
 * up. CSV, HTML and LaTeX cells pass through an escaper for their form, while grid cells are
 * written as they stand.
 */
#include "present/grid.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "present/measure.h"
#include "present/style.h"

namespace vestrimo::present {

namespace {

void append_csv_field(std::string_view text, std::string& out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  // Each turn copies the text up to the next quotation mark and writes that mark doubled. When
  // none is left, `quote` is npos and substr takes the whole remainder, so the last piece is
  // written before the loop ends.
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
  // Everything before `done` is already written. Ordinary bytes only move `i` on, so "a<b" is
  // appended as "a", the escape, and then "b" after the loop.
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
  // Indexed through unsigned char, since a plain char may be negative for bytes beyond ASCII.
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
    // Tested before `*p` is read, so an empty text, or one that ends in ordinary bytes, leaves
    // here without touching the byte past its end.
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

void append_grid_rule(const std::vector<size_t>& widths, std::string& out) {
  out += '+';
  for (size_t w : widths) {
    // Two dashes more than the width, for the space on either side of the content.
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
  // Rows of up to 16 cells need no heap allocation; `rest` points at whichever storage is in use.
  Rest few[16];
  std::vector<Rest> many;
  Rest* rest = few;
  if (cells.size() > std::size(few)) {
    many.resize(cells.size());
    rest = many.data();
  }
  for (size_t c = 0; c < cells.size(); ++c) rest[c].text = cells[c];
  bool more = true;
  // Each turn writes one output line across all columns. Only a cell cut at LF asks for another
  // turn, so "a\nb" beside "c" takes two, the second with blanks under "c".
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
        // The remainder is taken before `line` is shortened, as both come from the same view. A
        // cell that ends in LF leaves an empty remainder and still gets one more line.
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
      // Each width must be at least the visible width of the line, or this unsigned subtraction
      // wraps round to a huge count. Width 4 with "ab" gives three spaces: two of filling and one
      // before the border.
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

}  // namespace vestrimo::present
