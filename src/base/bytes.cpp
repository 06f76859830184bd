#include "base/bytes.h"

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vestrimo::base {

namespace {

static_assert(std::endian::native == std::endian::little, "the lowest byte of a word comes first");

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The bytes of `word` equal to `byte`: their high bits set, the lowest one
// exactly (higher ones may be marked falsely after it, which no caller
// minds: each takes the lowest mark, or counts with equal_bytes below).
std::uint64_t marks_of(std::uint64_t word, char byte) {
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return (x - kOnes) & ~x & kHighBits;
}

// Every byte of `word` equal to `byte` exactly: its high bit set.
std::uint64_t equal_bytes(std::uint64_t word, char byte) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((x & kLow7) + kLow7) | x) & kHighBits;
}

// How many bytes of `marks` (high bits only, as above) are marked: the
// marks moved to the low bits and summed into the top byte by one multiply
// (x86-64 has no popcount instruction before its v2 level, and the library
// call for it cost more than the counting around it).
std::size_t count_marks(std::uint64_t marks) {
  return static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56);
}

#ifdef __SSE2__
__m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
unsigned mask_of(__m128i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(lanes));
}
std::size_t lane_sum(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

template <bool stop_at_delete>
const char* find_stop(const char* p, const char* end) {
#ifdef __SSE2__
  while (end - p >= 16) {
    const __m128i bytes = load16(p);
    // Signed comparison: bytes beyond ASCII are negative, below 0x20 too.
    __m128i stop = _mm_or_si128(
        _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    if constexpr (stop_at_delete) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\x7F')));
    if (const unsigned mask = mask_of(stop)) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    const std::uint64_t word = load_word(p);
    std::uint64_t stop = ((word - kOnes * 0x20) & ~word & kHighBits) | marks_of(word, '"') |
                         marks_of(word, '\\') | (word & kHighBits);
    if constexpr (stop_at_delete) stop |= marks_of(word, '\x7F');
    if (stop != 0) return p + (std::countr_zero(stop) >> 3);
    p += 8;
  }
  for (; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (stop_at_delete && c == 0x7F)) break;
  }
  return p;
}

}  // namespace

const char* find_string_stop(const char* p, const char* end) {
  return find_stop<false>(p, end);
}

const char* find_print_stop(const char* p, const char* end) {
  return find_stop<true>(p, end);
}

const char* find_non_ascii(const char* p, const char* end) {
#ifdef __SSE2__
  while (end - p >= 16) {
    if (const unsigned mask = mask_of(load16(p))) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    if (const std::uint64_t high = load_word(p) & kHighBits) return p + (std::countr_zero(high) >> 3);
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

const char* find_byte(const char* p, const char* end, char byte) {
  if (p == end) return end;  // an empty text may have no bytes at all
  const void* found = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return found ? static_cast<const char*>(found) : end;
}

const char* find_either(const char* p, const char* end, char a, char b) {
#ifdef __SSE2__
  while (end - p >= 16) {
    const __m128i bytes = load16(p);
    const __m128i found =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b)));
    if (const unsigned mask = mask_of(found)) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

const char* find_control(const char* p, const char* end) {
#ifdef __SSE2__
  while (end - p >= 16) {
    // Bytes below 0x20, and none beyond ASCII (negative when signed).
    const __m128i bytes = load16(p);
    const __m128i found = _mm_andnot_si128(_mm_cmplt_epi8(bytes, _mm_setzero_si128()),
                                           _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
    if (const unsigned mask = mask_of(found)) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

std::size_t find_pair(std::string_view text, char first, char second) {
  std::size_t at = 0;
#ifdef __SSE2__
  for (; at + 17 <= text.size(); at += 16) {
    const __m128i here = load16(text.data() + at);
    const __m128i next = load16(text.data() + at + 1);
    const unsigned pairs = mask_of(_mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(first)),
                                                 _mm_cmpeq_epi8(next, _mm_set1_epi8(second))));
    if (pairs != 0) return at + static_cast<std::size_t>(std::countr_zero(pairs));
  }
#endif
  const char pair[] = {first, second};
  const std::size_t rest = text.substr(at).find(std::string_view(pair, 2));
  return rest == std::string_view::npos ? rest : at + rest;
}

std::size_t count_byte(const char* p, const char* end, char byte) {
  std::size_t count = 0;
#ifdef __SSE2__
  // Each matching lane subtracts -1 from its counter; the counters are
  // summed before one can overflow.
  while (end - p >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int steps = 0; steps < 255 && end - p >= 16; ++steps, p += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(load16(p), _mm_set1_epi8(byte)));
    count += lane_sum(lanes);
  }
#endif
  for (; end - p >= 8; p += 8) count += count_marks(equal_bytes(load_word(p), byte));
  for (; p < end; ++p) count += *p == byte;
  return count;
}

TextCount count_text(const char* p, const char* end) {
  const char* begin = p;
  std::size_t continuations = 0;
  std::size_t line_feeds = 0;
#ifdef __SSE2__
  while (end - p >= 16) {
    __m128i continuation_lanes = _mm_setzero_si128();
    __m128i line_feed_lanes = _mm_setzero_si128();
    for (int steps = 0; steps < 255 && end - p >= 16; ++steps, p += 16) {
      const __m128i bytes = load16(p);
      const __m128i top_two = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xC0)));
      continuation_lanes =
          _mm_sub_epi8(continuation_lanes, _mm_cmpeq_epi8(top_two, _mm_set1_epi8(static_cast<char>(0x80))));
      line_feed_lanes = _mm_sub_epi8(line_feed_lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    }
    continuations += lane_sum(continuation_lanes);
    line_feeds += lane_sum(line_feed_lanes);
  }
#endif
  for (; end - p >= 8; p += 8) {
    const std::uint64_t word = load_word(p);
    continuations += count_marks(word & ~(word << 1) & kHighBits);  // 10xxxxxx
    line_feeds += count_marks(equal_bytes(word, '\n'));
  }
  for (; p < end; ++p) {
    continuations += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
    line_feeds += *p == '\n';
  }
  TextCount count;
  count.chars = static_cast<std::size_t>(end - begin) - continuations;
  count.line_feeds = line_feeds;
  if (line_feeds > 0) {
    const char* last = static_cast<const char*>(memrchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    count.chars_after_last_line_feed = count_text(last + 1, end).chars;  // no line feed there
  }
  return count;
}

std::size_t char_offset(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  // Whole words of eight bytes that hold no more than the characters left.
  for (; text.size() - i >= 8; i += 8) {
    const std::uint64_t word = load_word(text.data() + i);
    const std::size_t starts = 8 - count_marks(word & ~(word << 1) & kHighBits);
    if (starts > chars) break;
    chars -= starts;
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == 0) return i;
    --chars;
  }
  return text.size();
}

unsigned match_sixteen(const unsigned char* p, unsigned char byte) {
#ifdef __SSE2__
  return mask_of(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                _mm_set1_epi8(static_cast<char>(byte))));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == byte) << i;
  return mask;
#endif
}

unsigned high_bits_sixteen(const unsigned char* p) {
#ifdef __SSE2__
  return mask_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] >> 7) << i;
  return mask;
#endif
}

bool decode_hex(const char* hex, std::size_t count, unsigned char* out) {
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen digits, eight bytes, a step.
  for (; i + 8 <= count; i += 8) {
    const __m128i text = load16(hex + 2 * i);
    // Signed comparisons: bytes beyond ASCII are negative and fail both.
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(text, _mm_set1_epi8('9' + 1)));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(text, _mm_set1_epi8('f' + 1)));
    if (mask_of(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
    // '0'..'9' are 0x30..0x39 and 'a'..'f' 0x61..0x66: the low four bits,
    // plus 9 for a letter; each 16-bit lane holds a digit pair.
    const __m128i values =
        _mm_add_epi8(_mm_and_si128(text, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
    const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(values, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_or_si128(high, low), high));
  }
#endif
  for (; i < count; ++i) {
    const int high = hex_digit(hex[2 * i]);
    const int low = hex_digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

}  // namespace vestrimo::base
