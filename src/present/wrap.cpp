#include "present/wrap.h"

#include <utf8proc.h>

#include <vector>

#include "base/utf8.h"
#include "present/measure.h"

namespace vestrimo::present {

namespace {

// Tabs to spaces up to the next multiple of 8 (columns restart after LF and
// CR), then LF, VT, FF and CR to single spaces.
std::string expand_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
  return out;
}

// The code point that starts at byte `pos`, or -1 when the bytes there are
// no well-formed UTF-8.
int32_t code_point_at(std::string_view text, size_t pos) {
  utf8proc_int32_t cp = -1;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                        static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
  return n > 0 ? cp : -1;
}

// Letters, digits and the underscore: what a compound word's parts are made of.
bool is_word_char(int32_t cp) {
  if (cp < 0) return false;
  if (cp < 0x80)
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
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

// The word character test for the character that ends right before `pos`.
bool word_char_before(std::string_view text, size_t pos) {
  if (pos == 0) return false;
  size_t start = pos - 1;
  while (start > 0 && base::is_utf8_continuation(text[start])) --start;
  return is_word_char(code_point_at(text, start));
}

// A piece that the filler places whole: a run of spaces or a word part,
// as a byte range of the expanded text.
struct Chunk {
  size_t begin = 0;
  size_t end = 0;
  size_t chars = 0;
  bool space = false;
};

void push_chunk(std::vector<Chunk>& chunks, std::string_view text, size_t begin, size_t end, bool space) {
  if (begin == end) return;
  chunks.push_back(
      Chunk{begin, end, space ? end - begin : base::char_count(text.substr(begin, end - begin)), space});
}

// Splits spaces-only whitespace text into runs of spaces and word parts; a
// word part ends after a hyphen that has word characters on both sides.
std::vector<Chunk> split_chunks(std::string_view text) {
  std::vector<Chunk> chunks;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      size_t end = text.find_first_not_of(' ', i);
      if (end == std::string_view::npos) end = text.size();
      push_chunk(chunks, text, start, i, false);
      push_chunk(chunks, text, i, end, true);
      start = i = end;
      continue;
    }
    if (text[i] == '-' && word_char_before(text, i) && i + 1 < text.size() &&
        is_word_char(code_point_at(text, i + 1))) {
      push_chunk(chunks, text, start, i + 1, false);
      start = i + 1;
    }
    ++i;
  }
  push_chunk(chunks, text, start, text.size(), false);
  return chunks;
}

}  // namespace

std::string wrap_text(std::string_view text, long long width) {
  if (width < 1) width = 1;
  const size_t limit = static_cast<size_t>(width);
  const bool plain = text.find_first_of("\t\n\v\f\r") == std::string_view::npos;
  // A message that fits as it stands keeps everything but trailing blanks.
  if (plain && base::char_count(text) <= limit) {
    size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
  }
  std::string expanded;
  if (!plain) {
    expanded = expand_whitespace(text);
    text = expanded;
  }
  std::vector<Chunk> chunks = split_chunks(text);

  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool any_line = false;
  size_t next = 0;  // the first chunk not placed yet
  std::vector<Chunk> line;
  while (next < chunks.size()) {
    line.clear();
    size_t length = 0;
    // Whitespace at the start of a line goes, except before the first line.
    if (any_line && chunks[next].space) ++next;
    while (next < chunks.size() && length + chunks[next].chars <= limit) {
      length += chunks[next].chars;
      line.push_back(chunks[next++]);
    }
    // A chunk wider than a whole line is broken to fill this line.
    if (next < chunks.size() && chunks[next].chars > limit && length < limit) {
      Chunk& big = chunks[next];
      size_t take = limit - length;
      size_t cut = big.begin + byte_offset(text.substr(big.begin, big.end - big.begin), take);
      line.push_back(Chunk{big.begin, cut, take, big.space});
      big.begin = cut;
      big.chars -= take;
    }
    if (!line.empty() && line.back().space) line.pop_back();
    if (line.empty()) continue;
    if (any_line) out += '\n';
    for (const Chunk& chunk : line) out.append(text.substr(chunk.begin, chunk.end - chunk.begin));
    any_line = true;
  }
  return out;
}

}  // namespace vestrimo::present
