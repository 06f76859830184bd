// Charset handling of reply bodies and UTF-8 checks of input text.
#include "server/charset.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/failure.h"
#include "server/utf8.h"

namespace vestrimo::server {

namespace {

// Length of the well-formed UTF-8 sequence at `pos`, or, when the bytes there
// do not form one, the negated length of its longest well-formed prefix (at
// least one byte), which is the part one U+FFFD stands for.
int sequence_length(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) return -i;
    const unsigned char next = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (next < lo || next > hi) return -i;
  }
  return length;
}

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const int length = sequence_length(bytes, pos);
    if (length > 0) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      append_utf8(out, kReplacement);
      pos += -length;
    }
  }
  return out;
}

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string decode_ascii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    append_utf8(out, byte < 0x80 ? byte : kReplacement);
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
    append_utf8(out, byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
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

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Plain ASCII, the bulk of most texts, eight bytes at a time.
    while (bytes.size() - pos >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= bytes.size()) break;
    const int length = sequence_length(bytes, pos);
    if (length <= 0) return pos;
    pos += length;
  }
  return std::nullopt;
}

bool valid_utf8(std::string_view bytes) {
  return !first_invalid_utf8(bytes).has_value();
}

std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = trim_blanks(rest.substr(0, next));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        lower_ascii(trim_blanks(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trim_blanks(parameter.substr(equals + 1));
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
  return lower_ascii(trim_blanks(content_type.substr(0, content_type.find(';'))));
}

bool names_utf8(std::string_view charset) {
  return is_one_of(lower_ascii(trim_blanks(charset)), {"utf-8", "utf8"});
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
  const std::string name = lower_ascii(trim_blanks(charset));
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
