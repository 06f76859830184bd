/*
 * Turns a JSON value into probe text by walking its tree and appending to one string.
 * probe_notation settles the top level: a bare text is copied with only its lone surrogates
 * replaced, and everything else goes to append_nested, which recurses through arrays and objects.
 * Texts met there, member names included, pass through append_quoted, which picks a delimiter and
 * escapes what cannot be shown.
 */
#include "intake/probe_notation.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdint>

#include "base/utf8.h"
#include "json/printer.h"

namespace vestrimo::intake {
namespace {

// Blanks of category Zs count as not printable here, the plain space too; append_quoted lets code
// points from 0x20 to 0x7E through before it asks.
bool printable(std::uint32_t code_point) {
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;  // surrogates: Cs
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

// Appends \x, \u or \U with two, four or eight lower-case hex digits.
void append_escape(std::uint32_t code_point, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  int digits;
  if (code_point <= 0xFF) {
    out += "\\x";
    digits = 2;
  } else if (code_point <= 0xFFFF) {
    out += "\\u";
    digits = 4;
  } else {
    out += "\\U";
    digits = 8;
  }
  // Takes the hex digits from the highest down: U+2028 has four, so the shifts 12, 8, 4 and 0 give
  // 2, 0, 2, 8.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(code_point >> shift) & 0xF];
}

void append_quoted(std::string_view text, std::string& out) {
  bool has_apostrophe = text.find('\'') != std::string_view::npos;
  bool has_quotation_mark = text.find('"') != std::string_view::npos;
  // With both kinds of quote in the text the delimiter stays ', so only the inner ' needs a
  // backslash and " never does.
  char delimiter = has_apostrophe && !has_quotation_mark ? '"' : '\'';
  out += delimiter;
  for (std::size_t pos = 0; pos < text.size();) {
    std::uint32_t code_point;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = base::decode_utf8(bytes + pos, bytes + text.size(), code_point);
    if (length == 0) {  // not UTF-8 at all: show the byte itself
      append_escape(static_cast<unsigned char>(text[pos]), out);
      ++pos;
      continue;
    }
    // The short escapes must be tested before the control range below, or a tab would come out as
    // \x09 instead of \t.
    if (code_point == '\\') {
      out += "\\\\";
    } else if (code_point == '\'' && delimiter == '\'') {
      out += "\\'";
    } else if (code_point == '\t') {
      out += "\\t";
    } else if (code_point == '\n') {
      out += "\\n";
    } else if (code_point == '\r') {
      out += "\\r";
    } else if (code_point < 0x20 || code_point == 0x7F) {
      append_escape(code_point, out);
    } else if (code_point < 0x7F || printable(code_point)) {
      out.append(text.substr(pos, length));
    } else {
      append_escape(code_point, out);
    }
    pos += length;
  }
  out += delimiter;
}

void append_double(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    json::append_double(value, out);
  }
}

// A bare text is written as is, but output must stay UTF-8: a lone
// surrogate (ED A0..BF xx in the reader's generalised form) becomes U+FFFD.
std::string without_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // 0xED is never a continuation byte, so a scan byte by byte cannot match in the middle of
    // another character. The second byte decides: ED 9F BF is the ordinary U+D7FF and is copied,
    // ED A0 80 is a surrogate.
    if (static_cast<unsigned char>(text[pos]) == 0xED && pos + 2 < text.size() &&
        static_cast<unsigned char>(text[pos + 1]) >= 0xA0 &&
        static_cast<unsigned char>(text[pos + 1]) <= 0xBF) {
      out += "\xEF\xBF\xBD";
      // Together with the loop's own increment this passes all three bytes of the surrogate.
      pos += 2;
    } else {
      out += text[pos];
    }
  }
  return out;
}

}  // namespace

void append_nested(const json::Json& value, std::string& out) {
  if (value.is_null()) {
    out += "None";
  } else if (value.is_bool()) {
    out += value.as_bool() ? "True" : "False";
  } else if (value.is_integer()) {
    // The digits are copied as text, so an integer too long for any machine type stays exact.
    out += value.as_integer().digits;
  } else if (value.is_double()) {
    append_double(value.as_double(), out);
  } else if (value.is_string()) {
    append_quoted(value.as_string(), out);
  } else if (value.is_array()) {
    out += '[';
    const char* separator = "";
    for (const json::Json& element : value.as_array()) {
      out += separator;
      append_nested(element, out);
      separator = ", ";
    }
    out += ']';
  } else {
    out += '{';
    const char* separator = "";
    for (const json::JsonMember& member : value.as_object()) {
      out += separator;
      append_quoted(member.name, out);
      out += ": ";
      append_nested(member.value, out);
      separator = ", ";
    }
    out += '}';
  }
}

std::string probe_notation(const json::Json& value) {
  if (value.is_string()) return without_lone_surrogates(value.as_string());
  std::string out;
  append_nested(value, out);
  return out;
}

}  // namespace vestrimo::intake
