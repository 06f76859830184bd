/*
 * Reads UTF-8 in two ways that differ in strictness. Validation skips ASCII runs, measures each
 * other sequence with utf8_sequence_length and stops at the first that fails. decode_utf8 does its
 * own checks on the assembled value and lets surrogates through, so its success does not mean that
 * valid_utf8 accepts the same bytes.
 */
#include "base/utf8.h"

#include <cstring>

#include "base/bytes.h"

namespace vestrimo::base {

int utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) return 1;
  // The allowed range of the second byte narrows for the leads that could
  // otherwise encode overlong forms, surrogates or values past U+10FFFF.
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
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
    // The bound is tested before p[i] is read, so nothing at or past `end` is touched. At this
    // point i bytes were good: E2 82 followed by "x" fails at i = 2 and returns -2.
    if (end - p <= i) return -i;
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (p[i] < lo || p[i] > hi) return -i;
  }
  return length;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  for (const char* p = find_non_ascii(begin, end); p < end; p = find_non_ascii(p, end)) {
    const int length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                            reinterpret_cast<const unsigned char*>(end));
    // The offset is that of the sequence's lead byte, even when a later byte is the wrong one:
    // "ab" followed by a lone C3 gives 2.
    if (length <= 0) return static_cast<std::size_t>(p - begin);
    p += length;
  }
  return std::nullopt;
}

bool valid_utf8(std::string_view bytes) {
  return !first_invalid_utf8(bytes).has_value();
}

std::size_t decode_utf8(const unsigned char* p, const unsigned char* end, std::uint32_t& cp) {
  const unsigned char lead = *p;
  std::size_t length;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(static_cast<char>(p[i]))) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = cp << 6 | (p[i] & 0x3Fu);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length, so an overlong form shows as a value too small for it: E0 80
  // 80 yields 0, below 0x800. `cp` has been written by now, so callers must look at the returned
  // length before using it.
  if (cp < kSmallest[length] || cp > 0x10FFFF) return 0;
  return length;
}

std::size_t char_count(std::string_view text) {
  return count_text(text.data(), text.data() + text.size()).chars;
}

}  // namespace vestrimo::base
