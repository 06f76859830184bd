/*
 * Pins the text helpers to plain ASCII with tables of inputs and expected results: bytes from 0x80
 * up count as no digit, space or letter, and come through unchanged. Splitting is held to losing
 * nothing, neither empty pieces nor blanks.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrimo::base {
namespace {

TEST(AsciiClasses, OnlyAsciiBytesBelong) {
  // The counter is an int because a char cannot hold 256 and the loop would not end. The upper
  // half also covers values that are negative where char is signed.
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    EXPECT_EQ(is_digit(byte), c >= '0' && c <= '9') << c;
    EXPECT_EQ(is_ascii_space(byte), c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
        << c;
    EXPECT_EQ(lower_ascii(byte), c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte) << c;
  }
}

TEST(LowerAscii, LowersAsciiLettersOnly) {
  EXPECT_EQ(lower_ascii("Text/HTML; Charset=UTF-8"), "text/html; charset=utf-8");
  EXPECT_EQ(lower_ascii("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // ÉTé: É stays
  EXPECT_EQ(lower_ascii(""), "");
}

TEST(EqualIgnoringAsciiCase, ComparesLetterByLetter) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Chunked", "chunked", true}, {"100-CONTINUE", "100-continue", true}, {"", "", true},
      {"chunk", "chunked", false},  {"\xC3\x89", "\xC3\xA9", false},        {"a", "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(Trim, BlanksOrAllAsciiSpace) {
  struct Case {
    std::string_view text, blanks_trimmed, space_trimmed;
  };
  const Case cases[] = {
      {" \tkey\t ", "key", "key"},
      {"\r\n key \n", "\r\n key \n", "key"},
      {"a b", "a b", "a b"},
      {" \t\n", "\n", ""},
      {"", "", ""},
      {"\xC2\xA0x", "\xC2\xA0x", "\xC2\xA0x"},  // no-break space is not ASCII
  };
  for (const Case& c : cases) {
    // The texts hold tabs and line breaks, which PrintToString shows as escapes in a failure
    // message.
    EXPECT_EQ(trim_blanks(c.text), c.blanks_trimmed) << testing::PrintToString(c.text);
    EXPECT_EQ(trim_ascii_space(c.text), c.space_trimmed) << testing::PrintToString(c.text);
  }
}

TEST(SplitCommas, KeepsEmptyPiecesAndBlanks) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(split_commas(""), Pieces{""});
  // Two commas give three pieces, the middle one empty. The extra parentheses keep the
  // preprocessor from taking the commas between the braces as macro argument separators.
  EXPECT_EQ(split_commas("a,,b"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(split_commas("a, b,"), (Pieces{"a", " b", ""}));
}

}  // namespace
}  // namespace vestrimo::base
