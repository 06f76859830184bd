#include "present/wrap.h"

#include <utf8proc.h>

#include <vector>

#include "present/measure.h"

namespace vestrimo::present {

namespace {

// A piece that the filler places whole: a run of spaces or a word part.
struct Chunk {
  std::string text;
  size_t chars = 0;
  bool space = false;
};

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
      column += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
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
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return is_word_char(code_point_at(text, start));
}

void push_chunk(std::vector<Chunk>& chunks, std::string_view piece, bool space) {
  if (piece.empty()) return;
  chunks.push_back(Chunk{std::string(piece), char_count(piece), space});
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
      push_chunk(chunks, text.substr(start, i - start), false);
      push_chunk(chunks, text.substr(i, end - i), true);
      start = i = end;
      continue;
    }
    if (text[i] == '-' && word_char_before(text, i) && i + 1 < text.size() &&
        is_word_char(code_point_at(text, i + 1))) {
      push_chunk(chunks, text.substr(start, i + 1 - start), false);
      start = i + 1;
    }
    ++i;
  }
  push_chunk(chunks, text.substr(start), false);
  return chunks;
}

}  // namespace

std::string wrap_text(std::string_view text, long long width) {
  if (width < 1) width = 1;
  const size_t limit = static_cast<size_t>(width);
  std::vector<Chunk> pending = split_chunks(expand_whitespace(text));
  // Take chunks from the back of a reversed list.
  std::vector<Chunk> stack(std::make_move_iterator(pending.rbegin()),
                           std::make_move_iterator(pending.rend()));

  std::string out;
  bool any_line = false;
  std::vector<Chunk> line;
  while (!stack.empty()) {
    line.clear();
    size_t length = 0;
    // Whitespace at the start of a line goes, except before the first line.
    if (any_line && stack.back().space) stack.pop_back();
    while (!stack.empty() && length + stack.back().chars <= limit) {
      length += stack.back().chars;
      line.push_back(std::move(stack.back()));
      stack.pop_back();
    }
    // A chunk wider than a whole line is broken to fill this line.
    if (!stack.empty() && stack.back().chars > limit && length < limit) {
      Chunk& big = stack.back();
      size_t take = limit - length;
      size_t cut = byte_offset(big.text, take);
      line.push_back(Chunk{big.text.substr(0, cut), take, big.space});
      big.text.erase(0, cut);
      big.chars -= take;
    }
    if (!line.empty() && line.back().space) line.pop_back();
    if (line.empty()) continue;
    if (any_line) out += '\n';
    for (const Chunk& chunk : line) out += chunk.text;
    any_line = true;
  }
  return out;
}

}  // namespace vestrimo::present
