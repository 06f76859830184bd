// UTF-8, by the one rule the client holds all text to: no overlong forms, no
// encoded surrogates, nothing beyond U+10FFFF. Checking bytes against it,
// counting characters, and writing and reading code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::base {

// Whether `byte` continues a UTF-8 sequence (10xxxxxx) rather than starting
// one.
inline bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Appends `cp` as UTF-8. A lone surrogate code unit (U+D800..U+DFFF) gets
// the same three-byte form, which is how JSON texts keep one.
inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The bytes from `p` (before `end`, at least one) as UTF-8: the length of
// the well-formed sequence that starts there (1 for ASCII), or, when they
// do not form one, the negated length of its longest well-formed beginning
// (at least one byte), which is the part that one U+FFFD stands for.
int utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// The byte offset of the first byte that breaks UTF-8, or nothing when all
// of `bytes` is well-formed. Runs of ASCII, the bulk of most input, are
// passed over sixteen bytes at a time (base/bytes.h).
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool valid_utf8(std::string_view bytes);

// Reads the character at `p` (before `end`) in the generalised UTF-8 that
// JSON texts keep lone surrogates in (U+D800..U+DFFF in three bytes): sets
// `cp` and returns the sequence's length, or returns 0 when the bytes there
// are no such sequence.
std::size_t decode_utf8(const unsigned char* p, const unsigned char* end, std::uint32_t& cp);

// The number of characters (code points) of UTF-8 `text`.
std::size_t char_count(std::string_view text);

}  // namespace vestrimo::base
