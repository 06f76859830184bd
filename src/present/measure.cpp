#include "present/measure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vestrimo::present {

namespace {

// Texts up to this size are measured in one pass over their bytes; longer
// ones line by line, each line's characters counted many bytes at a time.
constexpr size_t kShortText = 64;

// The length of the SGR sequence that starts at `pos`, or 0 when none does.
size_t sgr_length(std::string_view text, size_t pos) {
  if (text[pos] != '\x1b' || pos + 1 >= text.size() || text[pos + 1] != '[') return 0;
  for (size_t i = pos + 2; i < text.size(); ++i) {
    char c = text[i];
    if (c == 'm') return i + 1 - pos;
    if (!(base::is_digit(c) || c == ';')) return 0;
  }
  return 0;
}

// The characters of `text` less the bytes of its SGR sequences.
size_t width_without_sequences(std::string_view text) {
  size_t count = base::char_count(text);
  // SGR sequences are ASCII: each of their bytes counted one character.
  for (size_t pos = text.find('\x1b'); pos != std::string_view::npos; pos = text.find('\x1b', pos + 1)) {
    if (size_t skip = sgr_length(text, pos)) {
      count -= skip;
      pos += skip - 1;
    }
  }
  return count;
}

// widest_line() line by line.
size_t widest_of_lines(std::string_view text) {
  size_t widest = 0;
  while (true) {
    const void* found = std::memchr(text.data(), '\n', text.size());
    const size_t end =
        found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : text.size();
    widest = std::max(widest, visible_width(text.substr(0, end)));
    if (!found) return widest;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

size_t visible_width(std::string_view text) {
  if (base::find_byte(text.data(), text.data() + text.size(), '\x1b') != text.data() + text.size())
    return width_without_sequences(text);
  return base::char_count(text);
}

size_t widest_line(std::string_view text) {
  if (text.size() > kShortText) return widest_of_lines(text);
  size_t widest = 0;
  size_t width = 0;
  for (char c : text) {
    if (c == '\x1b') return widest_of_lines(text);
    if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
    } else {
      width += !base::is_utf8_continuation(c);
    }
  }
  return std::max(widest, width);
}

}  // namespace vestrimo::present
