// Charset handling of reply bodies.
#include "server/charset.h"

#include <array>
#include <cstdint>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vestrimo::server {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    const int length = base::utf8_sequence_length(p, end);
    if (length > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else {
      base::append_utf8(out, kReplacement);
      p += -length;
    }
  }
  return out;
}

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) base::append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string decode_ascii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    base::append_utf8(out, byte < 0x80 ? byte : kReplacement);
  }
  return out;
}

// windows-1252: ISO-8859-1 except for 0x80..0x9F; the five unassigned bytes
// there become U+FFFD.
std::string decode_windows1252(std::string_view bytes) {
  static constexpr std::array<std::uint16_t, 32> kHigh = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    base::append_utf8(out, byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
  }
  return out;
}

bool is_one_of(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = base::trim_blanks(rest.substr(0, next));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        base::lower_ascii(base::trim_blanks(parameter.substr(0, equals))) == "charset") {
      std::string_view value = base::trim_blanks(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return std::nullopt;
}

std::string media_type(std::string_view content_type) {
  return base::lower_ascii(base::trim_blanks(content_type.substr(0, content_type.find(';'))));
}

bool names_utf8(std::string_view charset) {
  return is_one_of(base::lower_ascii(base::trim_blanks(charset)), {"utf-8", "utf8"});
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
  const std::string name = base::lower_ascii(base::trim_blanks(charset));
  if (is_one_of(name, {"utf-8", "utf8"})) return decode_utf8(bytes);
  if (is_one_of(name, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "cp819", "ibm819",
                       "iso-ir-100", "csisolatin1"})) {
    return decode_latin1(bytes);
  }
  if (is_one_of(name,
                {"us-ascii", "ascii", "us", "iso646-us", "ansi_x3.4-1968", "cp367", "ibm367", "csascii"})) {
    return decode_ascii(bytes);
  }
  if (is_one_of(name, {"windows-1252", "cp1252", "x-cp1252"})) return decode_windows1252(bytes);
  base::fail("the server's reply is in the charset \"" + std::string(charset) +
             "\", which this client cannot decode");
}

}  // namespace vestrimo::server
