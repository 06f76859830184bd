// The byte-level rules that the JSON reader, the printed form and the
// printer from JSON text share.
#include "server/json_scan.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "base/utf8.h"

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

bool is_plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Whether a number that from_chars found out of range is too large (rather
// than too small) for a double, from the position of its first significant
// digit and its exponent. `text` is the number without its sign.
bool overflows(std::string_view text) {
  std::size_t i = 0;
  std::int64_t integer_digits = 0;
  while (i < text.size() && base::is_digit(text[i])) ++integer_digits, ++i;
  std::int64_t magnitude;  // decimal exponent of the first significant digit
  bool integer_is_zero = integer_digits == 1 && text[0] == '0';
  if (!integer_is_zero) {
    magnitude = integer_digits - 1;
  } else {
    magnitude = -1;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] == '0') --magnitude, ++i;
    }
    // Zero with any exponent is zero.
    if (i == text.size() || !base::is_digit(text[i])) return false;
  }
  while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
  if (i < text.size()) {
    ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::int64_t exponent = 0;
    for (; i < text.size(); ++i) {
      if (exponent < (std::int64_t{1} << 50)) exponent = exponent * 10 + (text[i] - '0');
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

namespace {

// The first byte at or after `p` that skip_plain() stops at, or that is DEL
// as well when `stop_at_delete`. Sixteen bytes at a time where SSE2 is
// there, then eight: each test below marks the lowest matching byte of a
// word exactly, which is all that is needed.
template <bool stop_at_delete>
const char* skip_plain_ascii(const char* p, const char* end) {
  static_assert(std::endian::native == std::endian::little, "the lowest byte of a word comes first");
#ifdef __SSE2__
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparison: bytes beyond ASCII are negative, below 0x20 too.
    __m128i stop =
        _mm_or_si128(_mm_cmplt_epi8(bytes, blank),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)));
    if constexpr (stop_at_delete) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\x7F')));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::uint64_t quote = word ^ (kOnes * '"');
    std::uint64_t backslash = word ^ (kOnes * '\\');
    std::uint64_t stop = ((word - kOnes * 0x20) & ~word)  // below 0x20
                         | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | word;
    if constexpr (stop_at_delete) {
      const std::uint64_t del = word ^ (kOnes * 0x7F);
      stop |= (del - kOnes) & ~del;
    }
    stop &= kHigh;  // bytes beyond ASCII have their high bit set in `word`
    if (stop != 0) return p + (std::countr_zero(stop) >> 3);
    p += 8;
  }
  while (p < end && is_plain(static_cast<unsigned char>(*p)) && (!stop_at_delete || *p != '\x7F')) ++p;
  return p;
}

}  // namespace

const char* skip_plain(const char* p, const char* end) {
  return skip_plain_ascii<false>(p, end);
}

const char* skip_printable(const char* p, const char* end) {
  return skip_plain_ascii<true>(p, end);
}

double number_text_value(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    bool negative = text[0] == '-';
    double magnitude =
        overflows(negative ? text.substr(1) : text) ? std::numeric_limits<double>::infinity() : 0.0;
    value = negative ? -magnitude : magnitude;
  }
  return value;
}

const char* append_unicode_escape(const char* p, const char* end, std::string& out) {
  std::uint32_t cp = static_cast<std::uint32_t>(read_hex4(p + 2));
  p += 6;
  // A high surrogate directly followed by an escaped low one is one character.
  if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
    const int low = read_hex4(p + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
      p += 6;
    }
  }
  base::append_utf8(out, cp);
  return p;
}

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
          std::size_t length = base::decode_utf8(p, end, cp);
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

}  // namespace vestrimo::server
