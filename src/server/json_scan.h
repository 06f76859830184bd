// Byte-level pieces shared by the JSON reader, the printed form and the
// printer that works straight from JSON text, so that all of them read and
// write texts and numbers by the very same rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestrimo::server {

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
