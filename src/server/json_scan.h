// Byte-level pieces shared by the JSON reader, the printed form and the
// printer that works straight from JSON text, so that all of them read and
// write texts and numbers by the very same rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestrimo::server {

// The white space JSON allows between tokens.
inline bool is_json_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The value of four hexadecimal digits at `p` (which must have four bytes
// left), or -1 when one of them is no hexadecimal digit.
inline int read_hex4(const char* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The length of the well-formed UTF-8 sequence at `p` (lead byte >= 0x80),
// or 0 when the bytes there are not UTF-8 (overlong forms, encoded
// surrogates and values beyond U+10FFFF included).
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// The first byte at or after `p` that is not plain ASCII inside a JSON
// string (a quote, a backslash, a control character or a byte beyond
// ASCII), or `end`.
const char* skip_plain(const char* p, const char* end);

// The double that the reader makes of a number text with a fraction or an
// exponent: infinity beyond the range of a double, zero below it.
double number_text_value(std::string_view text);

// Appends a double in the printed JSON form.
void append_double(double value, std::string& out);

// Appends a JSON string's content, given as the characters of its
// (generalised) UTF-8 text, in the printed form's escapes, without quotes.
void append_escaped(std::string_view text, std::string& out);

}  // namespace vestrimo::server
