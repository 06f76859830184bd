// Byte-level pieces shared by the JSON reader, the printed form and the
// printer that works straight from JSON text, so that all of them read and
// write texts and numbers by the very same rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestrimo::server {

// Deepest nesting of arrays and objects that the reader accepts. Each level
// costs a few stack frames, so this stays far from the stack's end even
// under AddressSanitizer.
inline constexpr int kMaxJsonDepth = 1000;

// Objects with more members than this look up repeated names by a hash
// index rather than by comparing every pair.
inline constexpr std::size_t kIndexedObjectSize = 16;

// The white space JSON allows between tokens.
inline bool is_json_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

// The first byte at or after `p` that is not plain ASCII inside a JSON
// string (a quote, a backslash, a control character or a byte beyond
// ASCII), or `end`.
const char* skip_plain(const char* p, const char* end);

// The same, stopping at DEL (0x7F) as well: the first byte at or after `p`
// that the printed form does not write as it stands, or `end`.
const char* skip_printable(const char* p, const char* end);

// Reads the \uXXXX escape at `p` (its backslash; the four hexadecimal
// digits are known to be there and valid) and appends what it stands for,
// an escaped high surrogate and an escaped low one right after it being one
// character. Returns the byte after the escape or escapes read.
const char* append_unicode_escape(const char* p, const char* end, std::string& out);

// The double that the reader makes of a number text with a fraction or an
// exponent: infinity beyond the range of a double, zero below it.
double number_text_value(std::string_view text);

// Appends a double in the printed JSON form.
void append_double(double value, std::string& out);

// Appends a JSON string's content, given as the characters of its
// (generalised) UTF-8 text, in the printed form's escapes, without quotes.
void append_escaped(std::string_view text, std::string& out);

}  // namespace vestrimo::server
