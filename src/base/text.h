// Small helpers on text that the client reads byte by byte: ASCII classes
// and case, trimming, and comma lists. Non-ASCII bytes are never a digit, a
// blank or a letter here, and pass through unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::base {

// '0' to '9'.
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// 'a' to 'z', 'A' to 'Z' and '0' to '9'.
inline bool is_ascii_alnum(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ASCII white space: blank, TAB, LF, VT, FF and CR.
inline bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// `c` with 'A' to 'Z' lowered; every other byte as it is.
inline char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with 'A' to 'Z' lowered; every other byte, UTF-8 included, as it is.
std::string lower_ascii(std::string_view text);

// Whether `a` and `b` are equal when ASCII letters are lowered.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// `text` without the blanks and TABs at either end.
std::string_view trim_blanks(std::string_view text);

// `text` without the ASCII white space at either end.
std::string_view trim_ascii_space(std::string_view text);

// Splits at every ",", keeping empty pieces and white space ("a,,b" gives
// three pieces, "" gives one empty piece).
std::vector<std::string> split_commas(std::string_view text);

}  // namespace vestrimo::base
