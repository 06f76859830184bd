#include "present/style.h"

#include <cstring>

#include "base/bytes.h"
#include "base/highlight_markers.h"

namespace vestrimo::present {

namespace {

constexpr std::string_view kReset = "\x1b[0;0m";

// The reset and style sequences that open a styled piece.
constexpr std::string_view kRedOpening = "\x1b[0;0m\x1b[1;31m";
constexpr std::string_view kGreenOpening = "\x1b[0;0m\x1b[4;32m";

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

// Styles every LF-separated piece of `text` by itself, each piece between
// `opening` and the reset, and joins the styled pieces with LF again; a
// final LF yields a styled empty last piece.
void append_style_lines(std::string& out, std::string_view text, std::string_view opening) {
  while (true) {
    const void* feed = text.empty() ? nullptr : std::memchr(text.data(), '\n', text.size());
    const std::size_t end =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : text.size();
    out.reserve(out.size() + opening.size() + end + kReset.size() + 1);
    out += opening;
    out.append(text.data(), end);
    out += kReset;
    if (!feed) return;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

void append_replacement(std::string& out, std::string_view inner, bool plain) {
  if (plain) {
    out += inner;
  } else {
    append_style_lines(out, inner, kGreenOpening);
  }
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

// highlight() by its definition: each span found in `line`, in turn,
// replaced wherever its text occurs in the line as replaced so far.
std::string highlight_by_replacing(std::string_view line, bool plain) {
  std::string current(line);
  std::string replacement;
  for (const base::MarkedSpan& span : base::marked_spans(line)) {
    replacement.clear();
    append_replacement(replacement, span.inner, plain);
    current = replace_all(current, span.whole, replacement);
  }
  return current;
}

}  // namespace

std::string fancy(std::string_view text, std::string_view color, std::string_view style) {
  std::string out;
  out.reserve(text.size() + 20);
  append_styled(out, text, color, style);
  return out;
}

std::string red(std::string_view text) {
  std::string out;
  append_red(text, out);
  return out;
}

void append_red(std::string_view text, std::string& out) {
  append_style_lines(out, text, kRedOpening);
}

std::string green(std::string_view text) {
  std::string out;
  append_style_lines(out, text, kGreenOpening);
  return out;
}

std::string highlight(std::string_view line, bool no_color, bool remove) {
  std::string out;
  append_highlighted(line, no_color, remove, out);
  return out;
}

// When every '<' of the line opens a span, each span's text can occur in the
// line only where a span with the very same text stands (an occurrence
// starts with '<', and the first closing marker after it ends it), and
// replacements hold no '<' of their own: replacing every occurrence in turn
// then comes to replacing each span where it stands, in one pass.
bool highlights_in_place(std::string_view line) {
  const std::size_t opens = base::count_byte(line.data(), line.data() + line.size(), '<');
  std::size_t spans = 0;
  std::size_t pos = 0;
  base::MarkedSpan span;
  while (spans <= opens && base::next_marked_span(line, pos, span)) ++spans;
  return spans == opens || spans == 0;
}

void append_highlighted(std::string_view line, bool no_color, bool remove, std::string& out) {
  const std::size_t opens = base::count_byte(line.data(), line.data() + line.size(), '<');
  if (opens == 0) {
    out += line;
    return;
  }
  // Replaced where they stand, and taken back when that was not right.
  const bool plain = remove || no_color;
  const std::size_t start = out.size();
  std::size_t done = 0;
  std::size_t pos = 0;
  std::size_t spans = 0;
  base::MarkedSpan span;
  while (base::next_marked_span(line, pos, span)) {
    ++spans;
    out.append(line.data() + done, static_cast<std::size_t>(span.whole.data() - line.data()) - done);
    append_replacement(out, span.inner, plain);
    done = pos;
  }
  out.append(line.substr(done));
  if (spans == opens || spans == 0) return;
  out.resize(start);
  out += highlight_by_replacing(line, plain);
}

}  // namespace vestrimo::present
