#include "present/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/bytes.h"
#include "base/utf8.h"
#include "present/style.h"

namespace vestrimo::present {
namespace {

TEST(Measure, WidthsCountCharactersAndSkipOnlyWholeSgrSequences) {
  struct Case {
    std::string text;
    size_t chars, visible;
  } cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"é語x", 3, 3},
      {red("ab"), 21, 2},
      {green("é") + red(""), 39, 1},
      {"\x1b[m", 3, 0},
      {"\x1b[", 2, 2},
      {"\x1b[1;31", 6, 6},
      {"\x1bx", 2, 2},
      {"\x1b[1;3xm", 7, 7},
      {"\x1b\x1b[0m", 5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::char_count(c.text), c.chars) << c.text;
    EXPECT_EQ(visible_width(c.text), c.visible) << c.text;
  }
}

// An SGR sequence, or an ESC that starts none, at every place of a text of
// each length up to past the longest measured in one pass.
TEST(Measure, EscapeFoundAtEveryPlace) {
  for (size_t size = 0; size <= 70; ++size) {
    for (size_t place = 0; place <= size; ++place) {
      std::string text(size, 'a');
      if (size > 2) text.replace(1, 2, "\xC3\xA9");  // one character of two bytes
      const size_t chars = base::char_count(text);
      EXPECT_EQ(visible_width(std::string(text).insert(place, "\x1b[1;31m")), chars) << size << " " << place;
      EXPECT_EQ(visible_width(std::string(text).insert(place, "\x1b")), chars + 1) << size << " " << place;
      EXPECT_EQ(visible_width(text), chars) << size;
    }
  }
}

}  // namespace
}  // namespace vestrimo::present

namespace vestrimo::present {
namespace {

// Short and long texts (measured byte by byte or line by line)
// agree with counting character by character.
TEST(Measure, LongAndShortTextsAgreeWithCountingOneByOne) {
  const std::string pieces[] = {"a", "é", "語", "\n", "\x1b[1;31m", "\x1b[", "m", " "};
  auto by_hand = [](const std::string& text) {
    size_t widest = 0;
    size_t start = 0;
    while (true) {
      const size_t end = text.find('\n', start);
      widest = std::max(widest, visible_width(text.substr(start, end - start)));
      if (end == std::string::npos) return widest;
      start = end + 1;
    }
  };
  unsigned seed = 1;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = round % 90;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      text += pieces[(seed >> 16) % std::size(pieces)];
    }
    size_t chars = 0;
    for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    ASSERT_EQ(base::char_count(text), chars) << text;
    if (text.find('\x1b') == std::string::npos && text.find('\n') == std::string::npos) {
      ASSERT_EQ(visible_width(text), chars) << text;
    }
    ASSERT_EQ(widest_line(text), by_hand(text)) << text;
    for (size_t n = 0; n <= chars; ++n) {
      ASSERT_EQ(base::char_count(text.substr(0, base::char_offset(text, n))), n) << text;
    }
  }
}

}  // namespace
}  // namespace vestrimo::present
