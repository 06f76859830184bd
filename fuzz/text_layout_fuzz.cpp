// Differential target for the one-pass text layout of the result table:
// the word wrapper against the plain model it replaces (whitespace expanded,
// the text cut into pieces, lines filled piece by piece), highlighting
// against its definition (each span in turn replaced wherever its text
// occurs), and the width measures against counting one character at a
// time. The first byte is the wrap width; the rest is the text.
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/utf8.h"
#include "present/highlight_definition_for_test.h"
#include "present/measure.h"
#include "present/style.h"
#include "present/wrap.h"

using namespace vestrimo;

namespace {

// Holds for bytes of the form 10xxxxxx, so in valid UTF-8 each character has exactly one byte that
// fails this test.
bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

size_t chars_of(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += !is_continuation(c);
  return n;
}

// Letters, digits and the underscore at byte `pos` (a character's start).
bool word_char(std::string_view text, size_t pos) {
  // utf8proc_iterate gives zero or a negative number when nothing can be decoded, and such a
  // position counts as no word character.
  utf8proc_int32_t cp = -1;
  if (utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                       static_cast<utf8proc_ssize_t>(text.size() - pos), &cp) <= 0)
    return false;
  if (cp < 0x80) return std::isalnum(cp) || cp == '_';
  // The two category ranges are the letters and the numbers; combining marks lie between them and
  // are left out.
  const int category = utf8proc_category(cp);
  return (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) ||
         (category >= UTF8PROC_CATEGORY_ND && category <= UTF8PROC_CATEGORY_NO);
}

// A run of the expanded text as byte offsets [begin, end), either all blanks or without any. The
// width is counted in characters, so it can be smaller than end - begin.
struct Piece {
  size_t begin, end, chars;
  bool space;
};

// Three passes: expand whitespace, cut the text into pieces, then fill lines greedily. A width
// below 1 counts as 1, so every round of the filling loop uses up some text and the loop ends.
std::string wrap_by_model(std::string_view original, long long width) {
  const size_t limit = width < 1 ? 1 : static_cast<size_t>(width);
  std::string text;
  size_t column = 0;
  for (char c : original) {
    if (c == '\t') {
      // A tab reaches the next multiple of 8: at column 3 it becomes 5 blanks. The column counts
      // characters and restarts after a line break, although the break itself becomes a blank.
      text.append(8 - column % 8, ' ');
      column += 8 - column % 8;
    } else if (c == '\n' || c == '\r') {
      text += ' ';
      column = 0;
    } else if (c == '\v' || c == '\f') {
      text += ' ';
      ++column;
    } else {
      text += c;
      column += !is_continuation(c);
    }
  }
  std::vector<Piece> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool at_end = i == text.size();
    bool cut = at_end || (i > start && (text[i] == ' ') != (text[start] == ' '));
    // A word may also break after a hyphen between two word characters: "a-b" gives "a-" and "b",
    // while "--b" stays whole. Stepping back over continuation bytes finds the start of the
    // character before the hyphen.
    if (!cut && i > start && text[i - 1] == '-' && text[i] != ' ') {
      size_t before = i - 2;
      while (i >= 2 && before > 0 && is_continuation(text[before])) --before;
      cut = i >= 2 && word_char(text, before) && word_char(text, i);
    }
    if (cut && i > start) {
      pieces.push_back(
          {start, i, chars_of(std::string_view(text).substr(start, i - start)), text[start] == ' '});
      start = i;
    }
  }
  std::string out;
  bool any = false;
  size_t next = 0;
  while (next < pieces.size()) {
    std::vector<Piece> line;
    size_t length = 0;
    // Blanks at a break are dropped, but those before the first line written are kept as
    // indentation.
    if (any && pieces[next].space) ++next;
    while (next < pieces.size() && length + pieces[next].chars <= limit) {
      length += pieces[next].chars;
      line.push_back(pieces[next++]);
    }
    // A piece wider than a whole line is split to fill what is left of this one. With limit 5, "ab
    // cdefghij" gives "ab cd", "efghi" and "j".
    if (next < pieces.size() && pieces[next].chars > limit && length < limit) {
      Piece& big = pieces[next];
      const size_t take = limit - length;
      size_t cut = big.begin;
      // Goes on past the last character taken until its continuation bytes are included, so the
      // split never falls inside a character.
      for (size_t seen = 0; seen < take || (cut < big.end && is_continuation(text[cut])); ++cut)
        if (!is_continuation(text[cut])) ++seen;
      line.push_back({big.begin, cut, take, big.space});
      big.begin = cut;
      big.chars -= take;
    }
    if (!line.empty() && line.back().space) line.pop_back();
    // A line that held only blanks writes nothing, not even a line feed.
    if (line.empty()) continue;
    if (any) out += '\n';
    for (const Piece& piece : line) out.append(text, piece.begin, piece.end - piece.begin);
    any = true;
  }
  return out;
}

// Visible characters, SGR sequences (ESC "[" digits and ";" "m") left out.
size_t width_by_model(std::string_view line) {
  size_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      size_t j = i + 2;
      while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';')) ++j;
      if (j < line.size() && line[j] == 'm') {
        // The loop's own increment then steps over the "m". A sequence without that ending is
        // counted character by character, ESC included.
        i = j;
        continue;
      }
    }
    width += !is_continuation(line[i]);
  }
  return width;
}

void check(bool ok, const char* what, std::string_view text) {
  if (ok) return;
  std::fprintf(stderr, "%s differs for: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Widths run from -1 to 88, so the clamp to 1 is exercised too.
  const long long width = static_cast<long long>(data[0] % 90) - 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!base::valid_utf8(text)) return 0;

  check(present::wrap_text(text, width) == wrap_by_model(text, width), "wrapping", text);
  for (bool plain : {false, true}) {
    check(present::highlight(text, plain) == present::highlight_by_definition(text, plain), "highlighting",
          text);
  }
  size_t widest = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    widest = std::max(widest, width_by_model(std::string_view(text).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  check(present::widest_line(text) == widest, "widest line", text);
  check(base::char_count(text) == chars_of(text), "character count", text);
  // The added 1 avoids a division by zero on empty text and lets n equal the full count.
  const size_t n = static_cast<size_t>(data[0]) % (chars_of(text) + 1);
  check(chars_of(std::string_view(text).substr(0, base::char_offset(text, n))) == n, "byte offset", text);
  return 0;
}
