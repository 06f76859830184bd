#include "present/measure.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(Measure, ByteOffsetOfACharacter) {
  const std::string text = "aé語b";
  EXPECT_EQ(byte_offset(text, 0), 0u);
  EXPECT_EQ(byte_offset(text, 1), 1u);
  EXPECT_EQ(byte_offset(text, 2), 3u);
  EXPECT_EQ(byte_offset(text, 3), 6u);
  EXPECT_EQ(byte_offset(text, 4), 7u);
  EXPECT_EQ(byte_offset(text, 9), 7u);
}

}  // namespace
}  // namespace vestrimo::present
