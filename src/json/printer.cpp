#include "json/printer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/bytes.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "json/scalar.h"

namespace vestrimo::json {

namespace {

// ---- Strings ----

// Bytes that stand for themselves inside a printed string.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte <= 0x7E; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

void append_unit_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[6] = {'\\',
                          'u',
                          kHex[(unit >> 12) & 0xF],
                          kHex[(unit >> 8) & 0xF],
                          kHex[(unit >> 4) & 0xF],
                          kHex[unit & 0xF]};
  out.append(escape, 6);
}

// Appends a string's characters (generalised UTF-8) in the printed form's
// escapes, without quotes.
void append_escaped(std::string_view text, std::string& out) {
  const unsigned char* here = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = here + text.size();
  while (here < end) {
    const unsigned char* run = here;
    while (here < end && kPlain[*here]) ++here;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(here - run));
    if (here == end) break;
    const unsigned char byte = *here;
    const char* short_escape = byte == '"'    ? "\\\""
                               : byte == '\\' ? "\\\\"
                               : byte == '\n' ? "\\n"
                               : byte == '\r' ? "\\r"
                               : byte == '\t' ? "\\t"
                               : byte == '\b' ? "\\b"
                               : byte == '\f' ? "\\f"
                                              : nullptr;
    if (short_escape) {
      out += short_escape;
      ++here;
    } else if (byte < 0x80) {
      append_unit_escape(out, byte);
      ++here;
    } else {
      std::uint32_t code_point = 0;
      const std::size_t length = base::decode_utf8(here, end, code_point);
      if (length == 0) {
        // Not UTF-8 (never from the reader): a replacement character keeps
        // the printed form pure ASCII.
        append_unit_escape(out, 0xFFFD);
        ++here;
        continue;
      }
      if (code_point > 0xFFFF) {
        code_point -= 0x10000;
        append_unit_escape(out, 0xD800 + (code_point >> 10));
        append_unit_escape(out, 0xDC00 + (code_point & 0x3FF));
      } else {
        append_unit_escape(out, code_point);
      }
      here += length;
    }
  }
}

void append_quoted(std::string_view text, std::string& out) {
  out += '"';
  append_escaped(text, out);
  out += '"';
}

// ---- Value trees ----

void print_value(const Json& value, base::OutputBuffer& buffer) {
  std::string& out = buffer.text;
  if (value.is_null()) {
    out += "null";
  } else if (value.is_bool()) {
    out += value.as_bool() ? "true" : "false";
  } else if (value.is_integer()) {
    out += value.as_integer().digits;
  } else if (value.is_double()) {
    append_double(value.as_double(), out);
  } else if (value.is_string()) {
    append_quoted(value.as_string(), out);
  } else if (value.is_array()) {
    out += '[';
    const char* separator = "";
    for (const Json& element : value.as_array()) {
      out += std::exchange(separator, ", ");
      print_value(element, buffer);
      buffer.spill();
    }
    out += ']';
  } else {
    out += '{';
    const char* separator = "";
    for (const JsonMember& member : value.as_object()) {
      out += std::exchange(separator, ", ");
      append_quoted(member.name, out);
      out += ": ";
      print_value(member.value, buffer);
      buffer.spill();
    }
    out += '}';
  }
}

// ---- Checked texts ----

// Whether the \uXXXX escape at `escape` (six bytes) prints as it stands: the
// printed form writes every character outside U+0020..U+007E that has no
// short escape as \u and four lower-case digits, a surrogate pair as its
// two escapes.
bool escape_prints_as_is(const char* escape) {
  const int unit = escape_unit(escape + 2);
  const bool lower_case =
      std::none_of(escape + 2, escape + 6, [](char digit) { return digit >= 'A' && digit <= 'F'; });
  return unit >= 0 && lower_case && (unit < 0x20 || unit > 0x7E) && unit != '\b' && unit != '\t' &&
         unit != '\n' && unit != '\f' && unit != '\r';
}

// Whether a string's bytes between its quotes are its printed form.
bool prints_as_is(std::string_view raw) {
  const char* here = raw.data();
  const char* end = here + raw.size();
  for (;;) {
    here = base::find_print_stop(here, end);
    if (here == end) return true;
    if (*here != '\\' || end - here < 2) return false;  // beyond ASCII, DEL, a control character
    if (here[1] == 'u') {
      if (end - here < 6 || !escape_prints_as_is(here)) return false;
      here += 6;
    } else {
      if (here[1] == '/') return false;
      here += 2;
    }
  }
}

// How many bytes of a decimal number without exponent are its printed form,
// when that form is a beginning of its text: with at most 15 significant
// digits and the first between 10^-4 and 10^15, the double that the number
// reads as prints as the same digits, its fraction's trailing zeros dropped
// (one zero kept after the point). Zero when that does not hold.
std::size_t decimal_print_length(std::string_view raw) {
  const char* start = raw.data();
  const char* end = start + raw.size();
  const char* magnitude = start + (start < end && *start == '-');
  const char* point =
      static_cast<const char*>(std::memchr(magnitude, '.', static_cast<std::size_t>(end - magnitude)));
  if (!point || point + 1 >= end ||
      std::find_if(magnitude, end, [](char byte) { return byte == 'e' || byte == 'E'; }) != end)
    return 0;
  const char* first = magnitude;  // the first significant digit
  while (first < end && (*first == '0' || *first == '.')) ++first;
  if (first == end) return static_cast<std::size_t>(point + 2 - start);  // zero
  const char* last = end - 1;                                            // the last significant digit
  while (last > first && *last == '0') --last;
  const std::ptrdiff_t digits = last - first + 1 - (first < point && point < last);
  const std::ptrdiff_t exponent = first < point ? point - first - 1 : point - first;
  if (digits > 15 || exponent < -4 || exponent > 15) return 0;
  return static_cast<std::size_t>((last < point + 1 ? point + 2 : last + 1) - start);
}

}  // namespace

void write_json(const Json& value, base::OutputBuffer& out) {
  print_value(value, out);
  out.text += '\n';
  out.spill();
}

std::string to_printed(const Json& value) {
  base::OutputBuffer out(base::OutputBuffer::kNoDescriptor);
  print_value(value, out);
  return std::move(out.text);
}

// The printed form mostly repeats the text byte for byte, so the printer
// keeps the run of text that prints as it stands (from `run`) and writes it
// in one piece where something must be written otherwise (a blank dropped, a
// separator's blank added, an escape changed, a number rewritten) or once it
// has grown large.
void print_checked(const Checked& checked, std::size_t at, base::OutputBuffer& out) {
  const std::string_view text = checked.text;
  auto repeating = std::lower_bound(checked.repeating.begin(), checked.repeating.end(), at);
  std::size_t run = 0;
  // Writes the run up to `upto`, then `with`, and starts the next run at `next`.
  const auto replace = [&](std::size_t upto, std::string_view with, std::size_t next) {
    out.text.append(text.data() + run, upto - run);
    out.text += with;
    run = next;
  };
  Lexer lexer;
  start_value(lexer, text, at);
  std::string printed;
  std::size_t previous_end = std::string_view::npos;
  bool after_open = false;  // the token before was '{' or '['
  bool after_name = false;
  for (Token token; (token = next_accepted(lexer)) != Token::End;) {
    // Between two tokens stands nothing, or the separator and one blank.
    const bool bare = token == Token::EndObject || token == Token::EndArray || after_open;
    if (previous_end == std::string_view::npos) {
      run = lexer.begin;
    } else if (bare ? lexer.begin != previous_end
                    : lexer.begin - previous_end != 2 || text[previous_end] != (after_name ? ':' : ',') ||
                          text[previous_end + 1] != ' ') {
      replace(previous_end, bare ? "" : after_name ? ": " : ", ", lexer.begin);
    }
    after_open = token == Token::BeginObject || token == Token::BeginArray;
    after_name = token == Token::Name;
    printed.clear();
    if (token == Token::BeginObject && repeating != checked.repeating.end() && *repeating == lexer.begin) {
      // An object that repeats a name: printed from its value tree.
      std::size_t end = 0;
      printed = to_printed(read_value_at(text, lexer.begin, end));
      replace(lexer.begin, printed, end);
      // Past its tokens: the lexer stands on its '}', which ends at `end`.
      for (const std::size_t outer = depth(lexer) - 1; depth(lexer) > outer;) next_accepted(lexer);
      while (repeating != checked.repeating.end() && *repeating < end) ++repeating;
      after_open = false;
    } else if ((token == Token::Name || token == Token::String) && !prints_as_is(lexer.raw)) {
      std::string decoded;
      append_quoted(string_text(lexer.raw, lexer.escaped, decoded), printed);
      replace(lexer.begin, printed, lexer.end);
    } else if (token == Token::Integer && integer_digits(lexer.raw).size() != lexer.raw.size()) {
      // An integer whose text is not its canonical digits ("-0").
      replace(lexer.begin, integer_digits(lexer.raw), lexer.end);
    } else if (token == Token::Double) {
      const std::size_t length = decimal_print_length(lexer.raw);
      if (length == 0) append_double(double_value(lexer.raw), printed);
      if (length != lexer.raw.size()) replace(lexer.begin + length, printed, lexer.end);
    }
    previous_end = lexer.end;
    if (out.fd != base::OutputBuffer::kNoDescriptor &&
        out.text.size() + (previous_end - run) >= base::OutputBuffer::kSpillSize) {
      out.write_through(text.substr(run, previous_end - run));
      run = previous_end;
    }
  }
  replace(previous_end, {}, previous_end);
}

void write_checked(const Checked& checked, base::OutputBuffer& out) {
  print_checked(checked, 0, out);
  out.text += '\n';
  out.spill();
}

void append_double(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // Shortest round-trip digits in the form [-]d[.ddd]e±XX.
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  char* e_mark = static_cast<char*>(std::memchr(buffer, 'e', static_cast<std::size_t>(end - buffer)));
  int exponent = 0;
  std::from_chars(e_mark + 1 + (e_mark[1] == '+'), end, exponent);
  if (exponent < -4 || exponent > 15) {
    out.append(buffer, end);
    return;
  }
  const char* digit = buffer;
  if (*digit == '-') out += *digit++;
  char digits[32];
  std::size_t count = 0;
  for (; digit < e_mark; ++digit) {
    if (*digit != '.') digits[count++] = *digit;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, count);
    return;
  }
  const std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
  if (count <= integer_digits) {
    out.append(digits, count);
    out.append(integer_digits - count, '0');
    out += ".0";
  } else {
    out.append(digits, integer_digits);
    out += '.';
    out.append(digits + integer_digits, count - integer_digits);
  }
}

std::string text_form(const Json& value) {
  if (value.is_string()) return value.as_string();
  return to_printed(value);
}

}  // namespace vestrimo::json
