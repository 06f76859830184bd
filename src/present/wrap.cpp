#include "present/wrap.h"

#include <utf8proc.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/utf8.h"
#include "present/measure.h"

namespace vestrimo::present {

namespace {

// TAB, LF, VT, FF and CR: the whitespace that the wrapper expands.
bool is_expanded_space(char c) {
  return static_cast<unsigned char>(c - '\t') < 5;
}

// Tabs to spaces up to the next multiple of 8 (columns restart after LF and
// CR), then LF, VT, FF and CR to single spaces.
void expand_whitespace(std::string_view text, std::string& out) {
  out.clear();
  size_t column = 0;
  for (char c : text) {
    if (c == '\t') {
      size_t spaces = 8 - column % 8;
      out.append(spaces, ' ');
      column += spaces;
    } else if (c == '\n' || c == '\r') {
      out += ' ';
      column = 0;
    } else if (c == '\v' || c == '\f') {
      out += ' ';
      ++column;
    } else {
      out += c;
      column += !base::is_utf8_continuation(c);
    }
  }
}

// The code point that starts at byte `pos`, or -1 when the bytes there are
// no well-formed UTF-8.
int32_t code_point_at(std::string_view text, size_t pos) {
  utf8proc_int32_t cp = -1;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                        static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
  return n > 0 ? cp : -1;
}

bool is_ascii_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Letters, digits and the underscore: what a compound word's parts are made of.
bool is_word_char(int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80) return is_ascii_word_char(static_cast<char>(cp));
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// The word character test for the character that starts at `pos`.
bool word_char_at(std::string_view text, size_t pos) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return is_ascii_word_char(static_cast<char>(c));
  return is_word_char(code_point_at(text, pos));
}

// The word character test for the character that ends right before `pos`.
bool word_char_before(std::string_view text, size_t pos) {
  if (pos == 0) return false;
  size_t start = pos - 1;
  while (start > 0 && base::is_utf8_continuation(text[start])) --start;
  return word_char_at(text, start);
}

// The wrapper's pieces are runs of spaces and word parts, a word part
// ending after a hyphen that has word characters on both sides; a line
// takes whole pieces greedily. Only the piece boundaries near each line's
// end are looked at: from the line's start the wrapper counts out `limit`
// characters, looks back for the last boundary and, when the piece after it
// is itself longer than a line, breaks that piece instead.

bool is_lead(char c) {
  return !base::is_utf8_continuation(c);
}

// Whether a hyphen at byte `i - 1` ends a piece: it has word characters on
// both sides.
bool hyphen_splits(std::string_view text, size_t i) {
  return word_char_before(text, i - 1) && word_char_at(text, i);
}

// Whether a piece ends at byte `i` of `text` (0 < i < size).
inline bool is_boundary(std::string_view text, size_t i) {
  const char before = text[i - 1];
  const char at = text[i];
  if ((before == ' ') != (at == ' ')) return true;
  return before == '-' && at != ' ' && hyphen_splits(text, i);
}

// Whether `text` holds a TAB, LF, VT, FF or CR: whitespace that the wrapper
// expands.
bool has_whitespace_to_expand(std::string_view text) {
  const char* end = text.data() + text.size();
  for (const char* p = base::find_control(text.data(), end); p < end; p = base::find_control(p + 1, end)) {
    if (is_expanded_space(*p)) return true;
  }
  return false;
}

// The first byte at or after `from` that is a blank or a hyphen, or the
// end of the text.
size_t find_blank_or_hyphen(std::string_view text, size_t from) {
  const char* found = base::find_either(text.data() + from, text.data() + text.size(), ' ', '-');
  return static_cast<size_t>(found - text.data());
}

// The end of the piece that runs on over byte `from` (which ends no piece).
size_t piece_end(std::string_view text, size_t from) {
  size_t i = from;
  if (text[from] == ' ') {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
  }
  while (true) {
    i = find_blank_or_hyphen(text, i);
    if (i == text.size() || text[i] == ' ') return i;
    ++i;  // past a hyphen, which ends the piece when it splits a compound word
    if (i < text.size() && is_boundary(text, i)) return i;
  }
}

}  // namespace

std::string_view wrap_lines(std::string_view text, long long width, std::string& scratch,
                            std::vector<WrappedLine>& lines) {
  lines.clear();
  const size_t limit = width < 1 ? 1 : static_cast<size_t>(width);
  if (has_whitespace_to_expand(text)) {
    expand_whitespace(text, scratch);
    text = scratch;
  }
  const size_t size = text.size();
  size_t pos = 0;  // where the pieces not placed yet begin
  while (pos < size) {
    size_t start = pos;
    // Whitespace at the start of a line goes, except before the first line.
    if (!lines.empty() && text[start] == ' ') {
      while (start < size && text[start] == ' ') ++start;
      if (start == size) break;
    }
    // As many characters as a line holds, then back to the last boundary.
    size_t end = start + base::char_offset(text.substr(start), limit);
    size_t line_chars = end < size ? limit : base::char_count(text.substr(start));
    size_t last = end;  // where a last piece that was broken begins
    if (end < size && !is_boundary(text, end)) {
      size_t boundary = end;
      size_t beyond = 0;
      do {
        --boundary;
        beyond += is_lead(text[boundary]);
      } while (boundary > start && !is_boundary(text, boundary));
      const size_t rest = piece_end(text, end) - end;
      if (rest > limit - beyond && base::char_count(text.substr(end, rest)) > limit - beyond) {
        // The piece after the boundary is wider than a line: it fills this one.
        last = boundary;
      } else {
        end = boundary;
        last = end;
        line_chars -= beyond;
      }
    }
    pos = end;
    // A last piece of spaces is dropped.
    if (last < end) {
      if (text[last] == ' ') {
        line_chars -= end - last;
        end = last;
      }
    } else {
      while (end > start && text[end - 1] == ' ') {
        --end;
        --line_chars;
      }
    }
    if (end > start) lines.push_back({start, end, line_chars});
  }
  return text;
}

std::string wrap_text(std::string_view text, long long width) {
  std::string scratch;
  std::vector<WrappedLine> lines;
  const std::string_view source = wrap_lines(text, width, scratch, lines);
  std::string out;
  for (const WrappedLine& line : lines) {
    if (!out.empty()) out += '\n';
    out.append(source.substr(line.begin, line.end - line.begin));
  }
  return out;
}

}  // namespace vestrimo::present
