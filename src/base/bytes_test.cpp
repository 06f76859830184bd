/*
 * Checks the byte helpers of base/bytes.h, from scans and counters to hex decoding, against
 * simpler sources of truth: the known place of a planted byte, a loop that goes byte by byte, or
 * std::stoi. Lengths run across multiples of eight and sixteen, because code that works in blocks
 * tends to err at the seams. The tests share no state and can run in any order.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrimo::base {
namespace {

// Each scan against a plain model, with the byte it looks for at every place
// of a long run, so that the sixteen-byte steps, the eight-byte steps and the
// bytes after them are all crossed.
TEST(Bytes, ScansFindTheFirstMatchWhereverItStands) {
  struct Scan {
    const char* name;
    char match;  // a byte the scan stops at
    const char* (*find)(const char*, const char*);
  };
  const Scan scans[] = {
      {"string stop: quote", '"', find_string_stop},
      {"string stop: backslash", '\\', find_string_stop},
      {"string stop: control", '\x1f', find_string_stop},
      {"string stop: beyond ASCII", '\xc3', find_string_stop},
      {"print stop: DEL", '\x7f', find_print_stop},
      {"non-ASCII", '\x80', find_non_ascii},
      {"control", '\n', find_control},
      {"blank or hyphen: blank", ' ',
       [](const char* p, const char* e) { return find_either(p, e, ' ', '-'); }},
      {"blank or hyphen: hyphen", '-',
       [](const char* p, const char* e) { return find_either(p, e, ' ', '-'); }},
      {"byte", '<', [](const char* p, const char* e) { return find_byte(p, e, '<'); }},
  };
  for (const Scan& scan : scans) {
    for (std::size_t size = 0; size <= 70; ++size) {
      // No row of the table stops at 'a', so a run of it must give back the end pointer; size 0
      // covers the empty range.
      const std::string none(size, 'a');
      EXPECT_EQ(scan.find(none.data(), none.data() + size), none.data() + size) << scan.name << " " << size;
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = scan.match;
        if (at + 1 < size) text[size - 1] = scan.match;  // a later match changes nothing
        EXPECT_EQ(scan.find(text.data(), text.data() + size) - text.data(), static_cast<std::ptrdiff_t>(at))
            << scan.name << ": size " << size << ", at " << at;
        // The end is the end: a match just past it is not seen.
        EXPECT_EQ(scan.find(text.data(), text.data() + at), text.data() + at) << scan.name;
      }
    }
  }
  // DEL and bytes beyond ASCII do not stop a control scan; DEL no string stop.
  const std::string others = std::string(40, 'a') + "\x7f\x80\xff ~";
  EXPECT_EQ(find_control(others.data(), others.data() + others.size()), others.data() + others.size());
  // An end of 41 takes in the 40 letters and DEL but leaves out 0x80, which would stop this scan.
  EXPECT_EQ(find_string_stop(others.data(), others.data() + 41), others.data() + 41);
}

TEST(Bytes, FindsAPairWhereverItStands) {
  for (std::size_t size = 2; size <= 60; ++size) {
    for (std::size_t at = 0; at + 1 < size; ++at) {
      std::string text(size, ':');  // colons alone are no pair
      // This puts in the text's one blank, so the pair stands at a single offset: size 5 with `at`
      // 2 gives "::: :", where the colons before it are near misses.
      text.replace(at, 2, ": ");
      EXPECT_EQ(find_pair(text, ':', ' '), at) << size << " " << at;
    }
    EXPECT_EQ(find_pair(std::string(size, ':'), ':', ' '), std::string_view::npos);
  }
}

TEST(Bytes, CountsBytesCharactersAndLines) {
  std::string text;
  // Multiples of 7 add three bytes, other multiples of 5 add five and the rest two, 7971 in all,
  // so substr cuts size 9000 down to the whole text.
  for (int i = 0; i < 3000; ++i) text += i % 7 == 0 ? "\xc3\xa9\n" : i % 5 == 0 ? "<\xf0\x9f\x98\x80" : "ab";
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 4079u, 4080u, 4081u, 9000u}) {
    const std::string_view part = std::string_view(text).substr(0, size);
    std::size_t chars = 0, line_feeds = 0, after = 0, opens = 0;
    for (char c : part) {
      // A character counts at its first byte, so a cut inside one still counts it: size 1 holds
      // just 0xC3 and gives one character.
      const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      chars += starts;
      after = c == '\n' ? 0 : after + starts;
      line_feeds += c == '\n';
      opens += c == '<';
    }
    const TextCount counted = count_text(part.data(), part.data() + part.size());
    EXPECT_EQ(counted.chars, chars) << size;
    EXPECT_EQ(counted.line_feeds, line_feeds) << size;
    // The field is compared only once a line feed was seen; sizes 0 and 1 have none.
    if (line_feeds > 0) {
      EXPECT_EQ(counted.chars_after_last_line_feed, after) << size;
    }
    EXPECT_EQ(count_byte(part.data(), part.data() + part.size(), '<'), opens) << size;
  }
}

TEST(Bytes, CharacterOffsets) {
  const std::string text =
      "a\xc3\xa9\xe8\xaa\x9e"
      "b";  // a, é, 語, b
  // The four characters take 1, 2, 3 and 1 bytes; skipping 4 gives the end, 7, and skipping 5
  // stays there.
  const std::size_t offsets[] = {0, 1, 3, 6, 7, 7};
  for (std::size_t chars = 0; chars < std::size(offsets); ++chars)
    EXPECT_EQ(char_offset(text, chars), offsets[chars]) << chars;
  const std::string long_text = std::string(20, 'x') + "\xc3\xa9" + std::string(20, 'y');
  EXPECT_EQ(char_offset(long_text, 20), 20u);
  EXPECT_EQ(char_offset(long_text, 21), 22u);
}

TEST(Bytes, SixteenByteMasks) {
  unsigned char tags[16];
  // Bytes 1, 5 and 13 become 0x81, so the first mask is 0x2022; the nonzero bytes give the second,
  // 0x6DB6.
  for (int i = 0; i < 16; ++i) tags[i] = i % 3 == 0 ? 0 : static_cast<unsigned char>(0x80 | (i % 4));
  unsigned matching = 0, high = 0;
  for (int i = 0; i < 16; ++i) {
    matching |= unsigned{tags[i] == 0x81} << i;
    high |= unsigned{tags[i] >= 0x80} << i;
  }
  EXPECT_EQ(match_sixteen(tags, 0x81), matching);
  EXPECT_EQ(high_bits_sixteen(tags), high);
}

TEST(Bytes, DecodesLowerCaseHex) {
  const std::string hex = "00ff7f80a1b2c3d4e5f60123456789abcdef0123456789abcdef0123456789ab";
  unsigned char out[32];
  ASSERT_TRUE(decode_hex(hex.data(), 32, out));
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(out[i], std::stoi(hex.substr(2 * i, 2), nullptr, 16)) << i;
  for (std::size_t at = 0; at < hex.size(); ++at) {
    // '/' and ':' lie just outside the digits, '`' and 'g' just outside 'a' to 'f'. Trying them at
    // every position covers both halves of each byte.
    for (char bad : {'A', 'F', 'g', '/', ':', '`', '\xc3'}) {
      std::string wrong = hex;
      wrong[at] = bad;
      EXPECT_FALSE(decode_hex(wrong.data(), 32, out)) << at << " " << bad;
    }
  }
  ASSERT_TRUE(decode_hex("0a", 1, out));
  EXPECT_EQ(out[0], 0x0a);
}

TEST(Bytes, HexDigitReadsLowerCaseOnly) {
  struct Case {
    char digit;
    int value;
  };
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', -1},    {'F', -1},
                        {'g', -1}, {'/', -1}, {':', -1}, {'`', -1}, {'\xc3', -1}, {'\0', -1}};
  for (const Case& c : cases) EXPECT_EQ(hex_digit(c.digit), c.value) << c.digit;
}

}  // namespace
}  // namespace vestrimo::base
