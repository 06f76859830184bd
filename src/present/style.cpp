#include "present/style.h"

#include "base/highlight_markers.h"

namespace vestrimo::present {

namespace {

constexpr std::string_view kReset = "\x1b[0;0m";

// Appends `text` between the reset + style opening and the closing reset.
void append_styled(std::string& out, std::string_view text, std::string_view color, std::string_view style) {
  out += kReset;
  out += "\x1b[";
  out += style;
  out += ';';
  out += color;
  out += 'm';
  out += text;
  out += kReset;
}

// Styles every LF-separated piece of `text` by itself and joins the styled
// pieces with LF again; a final LF yields a styled empty last piece.
std::string style_lines(std::string_view text, std::string_view color, std::string_view style) {
  std::string out;
  out.reserve(text.size() + 20);
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    append_styled(out, text.substr(start, end == std::string_view::npos ? end : end - start), color, style);
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Every non-overlapping occurrence of `from` in `text`, left to right,
// replaced by `to`.
std::string replace_all(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t hit = text.find(from, start);
    if (hit == std::string::npos) break;
    out.append(text, start, hit - start);
    out += to;
    start = hit + from.size();
  }
  if (start == 0) return text;
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace

std::string fancy(std::string_view text, std::string_view color, std::string_view style) {
  std::string out;
  out.reserve(text.size() + 20);
  append_styled(out, text, color, style);
  return out;
}

std::string red(std::string_view text) {
  return style_lines(text, "31", "1");
}

std::string green(std::string_view text) {
  return style_lines(text, "32", "4");
}

std::string highlight(std::string_view line, bool no_color, bool remove) {
  std::string current(line);
  for (const base::MarkedSpan& span : base::marked_spans(line)) {
    std::string replacement = (remove || no_color) ? std::string(span.inner) : green(span.inner);
    current = replace_all(current, span.whole, replacement);
  }
  return current;
}

}  // namespace vestrimo::present
