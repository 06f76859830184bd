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
  const void* found = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return found ? static_cast<const char*>(found) : end;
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
  for (; end - p >= 8; p += 8)
    count += static_cast<std::size_t>(std::popcount(equal_bytes(load_word(p), byte)));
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
    continuations += static_cast<std::size_t>(std::popcount(word & ~(word << 1) & kHighBits));  // 10xxxxxx
    line_feeds += static_cast<std::size_t>(std::popcount(equal_bytes(word, '\n')));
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

}  // namespace vestrimo::base
