// The printed JSON form. Text is appended into one string (for a stream, a
// chunk buffer that is written out as it fills); runs of plain ASCII in
// texts are copied in one piece.
#include "server/json_printer.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/failure.h"
#include "server/json_scan.h"

namespace vestrimo::server {

namespace {

// Bytes that stand for themselves inside a printed string.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c <= 0x7E; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

void append_unit_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  char escape[6] = {'\\',
                    'u',
                    kHex[(unit >> 12) & 0xF],
                    kHex[(unit >> 8) & 0xF],
                    kHex[(unit >> 4) & 0xF],
                    kHex[unit & 0xF]};
  out.append(escape, 6);
}

// Decodes the (generalised) UTF-8 sequence at `p`: the code point, or a lone
// surrogate's code unit kept in three-byte form. Returns the sequence's
// length, or 0 when the bytes are not such a sequence.
std::size_t decode_utf8(const unsigned char* p, const unsigned char* end, std::uint32_t& cp) {
  std::size_t left = static_cast<std::size_t>(end - p);
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  unsigned char lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && continuation(p[1])) {
    cp = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && continuation(p[1]) && continuation(p[2])) {
    cp = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return cp >= 0x800 ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && continuation(p[1]) && continuation(p[2]) &&
      continuation(p[3])) {
    cp = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
  }
  return 0;
}

void print_string(const std::string& text, std::string& out) {
  out += '"';
  append_escaped(text, out);
  out += '"';
}

// Where printed text goes: appended to `out`, which is handed on to `stream`
// whenever it has grown past a chunk (when there is a stream).
struct Sink {
  std::string& out;
  std::FILE* stream;
};

constexpr std::size_t kChunk = 64 * 1024;

void write_pending(Sink& sink) {
  if (sink.out.empty()) return;
  if (std::fwrite(sink.out.data(), 1, sink.out.size(), sink.stream) != sink.out.size()) {
    base::fail(std::string("cannot write the output: ") + std::strerror(errno));
  }
  sink.out.clear();
}

void print_value(const Json& value, Sink& sink) {
  std::string& out = sink.out;
  switch (value.value.index()) {
    case 0:
      out += "null";
      return;
    case 1:
      out += value.as_bool() ? "true" : "false";
      return;
    case 2:
      out += value.as_integer().digits;
      return;
    case 3:
      append_double(value.as_double(), out);
      return;
    case 4:
      print_string(value.as_string(), out);
      return;
    case 5: {
      out += '[';
      bool first = true;
      for (const Json& element : value.as_array()) {
        if (!first) out += ", ";
        first = false;
        print_value(element, sink);
        if (sink.stream && out.size() >= kChunk) write_pending(sink);
      }
      out += ']';
      return;
    }
    default: {
      out += '{';
      bool first = true;
      for (const JsonMember& member : value.as_object()) {
        if (!first) out += ", ";
        first = false;
        print_string(member.name, out);
        out += ": ";
        print_value(member.value, sink);
        if (sink.stream && out.size() >= kChunk) write_pending(sink);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_escaped(std::string_view text, std::string& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    const unsigned char* run = p;
    while (p < end && kPlain[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    unsigned char c = *p;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x80) {
          append_unit_escape(out, c);
        } else {
          std::uint32_t cp = 0;
          std::size_t length = decode_utf8(p, end, cp);
          if (length == 0) {
            // Not UTF-8 (never produced by the reader): a replacement
            // character keeps the printed form pure ASCII.
            append_unit_escape(out, 0xFFFD);
            ++p;
            continue;
          }
          if (cp > 0xFFFF) {
            cp -= 0x10000;
            append_unit_escape(out, 0xD800 + (cp >> 10));
            append_unit_escape(out, 0xDC00 + (cp & 0x3FF));
          } else {
            append_unit_escape(out, cp);
          }
          p += length;
          continue;
        }
    }
    ++p;
  }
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
  const char* p = buffer;
  if (*p == '-') out += *p++;
  char digits[32];
  std::size_t count = 0;
  for (; p < e_mark; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, count);
    return;
  }
  std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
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

void print_json(const Json& value, std::string& out) {
  Sink sink{out, nullptr};
  print_value(value, sink);
}

void write_json(const Json& value, std::FILE* stream) {
  std::string buffer;
  buffer.reserve(2 * kChunk);
  Sink sink{buffer, stream};
  print_value(value, sink);
  buffer += '\n';
  write_pending(sink);
}

std::string to_printed(const Json& value) {
  std::string out;
  print_json(value, out);
  return out;
}

std::string format_double(double value) {
  std::string out;
  append_double(value, out);
  return out;
}

}  // namespace vestrimo::server
