// Byte scans over large texts, sixteen bytes a step with SSE2 where the
// processor has it (every x86-64 does) and eight bytes a step otherwise.
// This is the one home of such loops: the JSON lexer, the printers, the
// UTF-8 check and the import use them from here. Every scan takes its end and
// never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vestrimo::base {

// The first byte in [p, end) that cannot stand in a JSON string as it is
// read without a closer look: a quotation mark, a backslash, a control
// character (below 0x20) or a byte beyond ASCII; `end` when there is none.
const char* find_string_stop(const char* p, const char* end);

// The same, stopping at DEL (0x7F) too: the first byte that the printed JSON
// form does not write as it stands.
const char* find_print_stop(const char* p, const char* end);

// The first byte in [p, end) beyond ASCII, or `end`.
const char* find_non_ascii(const char* p, const char* end);

// The first byte in [p, end) equal to `byte`, or `end`; equal to `a` or
// `b`; below 0x20 (a control character).
const char* find_byte(const char* p, const char* end, char byte);
const char* find_either(const char* p, const char* end, char a, char b);
const char* find_control(const char* p, const char* end);

// Where the first `first` directly followed by `second` stands in `text`,
// or npos.
std::size_t find_pair(std::string_view text, char first, char second);

// How many bytes in [p, end) equal `byte`.
std::size_t count_byte(const char* p, const char* end, char byte);

// The characters and lines of a UTF-8 text, counted the way the JSON
// reader locates a fault: every byte but a continuation byte (10xxxxxx) is a
// character.
struct TextCount {
  std::size_t chars = 0;
  std::size_t line_feeds = 0;
  std::size_t chars_after_last_line_feed = 0;  // meaningful when line_feeds > 0
};
TextCount count_text(const char* p, const char* end);

// The byte offset at which character `chars` (counting from zero) of UTF-8
// `text` starts, or the text's size when it has no more characters.
std::size_t char_offset(std::string_view text, std::size_t chars);

// Masks of the sixteen bytes at `p` (which must hold sixteen): those equal
// to `byte`, and those with their high bit set; bit i for byte i.
unsigned match_sixteen(const unsigned char* p, unsigned char byte);
unsigned high_bits_sixteen(const unsigned char* p);

// The value of the lower-case hexadecimal digit `c` ('0'..'9' 0..9,
// 'a'..'f' 10..15), or -1 for any other byte, an upper-case digit
// included: where either case counts, fold `c` first (base::lower_ascii).
// The one reading of a hexadecimal digit: decode_hex, the JSON lexer's \u
// escapes and the reply reader's chunk sizes all go through it.
inline int hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads the 2 * `count` lower-case hexadecimal digits at `hex` into the
// `count` bytes at `out`; false (and `out` unspecified) when one of them is
// no such digit (see hex_digit).
bool decode_hex(const char* hex, std::size_t count, unsigned char* out);

}  // namespace vestrimo::base
