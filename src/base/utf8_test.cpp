#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrimo::base {
namespace {

TEST(ValidUtf8, AcceptsWellFormedText) {
  const std::string kValid[] = {
      "",
      "plain ASCII that is longer than eight bytes",
      std::string("nul\0inside", 10),
      "\xC2\x80\xDF\xBF",                                  // two-byte bounds
      "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",  // three-byte bounds around the surrogates
      "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",                  // four-byte bounds
      "0123456789abcdef\xC3\xA9",                          // multi-byte after an ASCII block
  };
  for (const std::string& text : kValid) EXPECT_TRUE(valid_utf8(text)) << text;
}

TEST(ValidUtf8, RefusesMalformedText) {
  const std::string kInvalid[] = {
      "\x80",          // lone continuation byte
      "abcdefgh\xFF",  // after an ASCII block
      "\xC0\xAF",
      "\xC1\xBF",          // overlong two-byte
      "\xE0\x9F\xBF",      // overlong three-byte
      "\xF0\x8F\xBF\xBF",  // overlong four-byte
      "\xED\xA0\x80",
      "\xED\xBF\xBF",      // surrogates
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",
      "\xC3",  // truncated at the end
      "\xE2\x82",
      "\xE2\x82x",  // continuation missing
      "\xC3\xA9\xC3",
  };
  for (const std::string& text : kInvalid) EXPECT_FALSE(valid_utf8(text)) << testing::PrintToString(text);
}

TEST(FirstInvalidUtf8, FindsTheFirstBadByte) {
  EXPECT_EQ(first_invalid_utf8("caf\xC3\xA9"), std::nullopt);
  EXPECT_EQ(first_invalid_utf8(""), std::nullopt);
  EXPECT_EQ(first_invalid_utf8("ab\xC3"), 2u);
  EXPECT_EQ(first_invalid_utf8("\xEF\xBB\xBF{\x80"), 4u);
  EXPECT_TRUE(valid_utf8("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(valid_utf8("\xED\xBF\xBF"));
}

// Plain ASCII is skipped many bytes at a time: a bad byte or a sequence
// cut by the end is found at every place in and across each step.
TEST(FirstInvalidUtf8, FindsItAtEveryPlace) {
  const std::string ascii(72, 'a');
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    for (std::string_view bad : {"\xFF", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
      std::string text = ascii;
      text.insert(at, bad);
      EXPECT_EQ(first_invalid_utf8(text), at) << at;
    }
    std::string good = ascii;
    good.insert(at, "\xF0\x9F\x98\x80");
    EXPECT_EQ(first_invalid_utf8(good), std::nullopt) << at;
  }
}

// The generalised form keeps lone surrogates, and refuses what UTF-8 does
// otherwise.
TEST(DecodeUtf8, ReadsOneCharacterOrNothing) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::uint32_t cp;
  };
  const Case cases[] = {
      {"A", 1, 0x41},
      {"\xC3\xA9x", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xED\xA0\x80", 3, 0xD800},  // a lone surrogate
      {"\xC0\xAF", 0, 0},           // overlong
      {"\xE0\x80\x80", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xE2\x82", 0, 0},          // cut short
      {"\x80", 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t cp = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(decode_utf8(p, p + c.bytes.size(), cp), c.length) << testing::PrintToString(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
    }
  }
}

}  // namespace
}  // namespace vestrimo::base
