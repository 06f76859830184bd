// Byte scans over large texts, sixteen bytes a step with SSE2 where the
// processor has it (every x86-64 does) and eight bytes a step otherwise.
// This is the one home of such loops: the JSON lexer, the printers, the
// UTF-8 check and the import use them from here. Every scan takes its end and
// never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The first byte in [p, end) equal to `byte`, or `end`.
const char* find_byte(const char* p, const char* end, char byte);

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

// A mask of the sixteen bytes at `p` (which must hold sixteen) that equal
// `byte`: bit i for byte i.
unsigned match_sixteen(const unsigned char* p, unsigned char byte);

}  // namespace vestrimo::base
