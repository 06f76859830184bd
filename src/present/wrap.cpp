#include "present/wrap.h"

#include <utf8proc.h>

#include <cstdint>

#include "base/utf8.h"
#include "present/measure.h"

namespace vestrimo::present {

namespace {

bool is_expanded_space(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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

// A piece that the filler places whole: a run of spaces or a word part, as
// a byte range of the text.
struct Chunk {
  size_t begin = 0;
  size_t end = 0;
  size_t chars = 0;
  bool space = false;
};

// Hands out the chunks of a spaces-only text one at a time: runs of spaces,
// and word parts, a word part ending after a hyphen that has word
// characters on both sides.
struct ChunkReader {
  std::string_view text;
  size_t pos = 0;

  bool next(Chunk& chunk) {
    const size_t size = text.size();
    if (pos >= size) return false;
    chunk.begin = pos;
    chunk.space = text[pos] == ' ';
    size_t chars = 0;
    if (chunk.space) {
      while (pos < size && text[pos] == ' ') ++pos;
      chars = pos - chunk.begin;
    } else {
      while (pos < size) {
        const char c = text[pos];
        if (c == ' ') break;
        chars += !base::is_utf8_continuation(c);
        ++pos;
        if (c == '-' && pos < size && word_char_before(text, pos - 1) && word_char_at(text, pos)) break;
      }
    }
    chunk.end = pos;
    chunk.chars = chars;
    return true;
  }
};

// Where a line being filled stands: its first byte, the end of its last
// chunk, and the end and length it has without a last chunk of spaces.
struct LineBeingFilled {
  size_t begin = 0;
  size_t end = 0;
  size_t chars = 0;
  size_t bare_end = 0;
  size_t bare_chars = 0;
  bool empty = true;

  void add(const Chunk& chunk) {
    if (empty) begin = chunk.begin;
    empty = false;
    end = chunk.end;
    bare_end = chunk.space ? chunk.begin : chunk.end;
    bare_chars = chunk.space ? chars : chars + chunk.chars;
    chars += chunk.chars;
  }
};

}  // namespace

std::string_view wrap_lines(std::string_view text, long long width, std::string& scratch,
                            std::vector<WrappedLine>& lines) {
  lines.clear();
  const size_t limit = width < 1 ? 1 : static_cast<size_t>(width);
  bool plain = true;
  size_t chars = 0;
  for (char c : text) {
    chars += !base::is_utf8_continuation(c);
    plain = plain && !is_expanded_space(c);
  }
  if (!plain) {
    expand_whitespace(text, scratch);
    text = scratch;
  } else if (chars <= limit) {
    // A message that fits as it stands keeps everything but trailing blanks.
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end > 0) lines.push_back({0, end, chars - (text.size() - end)});
    return text;
  }

  ChunkReader reader{text};
  Chunk chunk;
  bool have = reader.next(chunk);
  while (have) {
    LineBeingFilled line;
    // Whitespace at the start of a line goes, except before the first line.
    if (!lines.empty() && chunk.space) have = reader.next(chunk);
    while (have && line.chars + chunk.chars <= limit) {
      line.add(chunk);
      have = reader.next(chunk);
    }
    // A chunk wider than a whole line is broken to fill this line.
    if (have && chunk.chars > limit && line.chars < limit) {
      const size_t take = limit - line.chars;
      const size_t cut = chunk.begin + byte_offset(text.substr(chunk.begin, chunk.end - chunk.begin), take);
      line.add(Chunk{chunk.begin, cut, take, chunk.space});
      chunk.begin = cut;
      chunk.chars -= take;
    }
    // A line whose only chunk is spaces is dropped.
    if (line.empty || line.bare_end == line.begin) continue;
    lines.push_back({line.begin, line.bare_end, line.bare_chars});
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
