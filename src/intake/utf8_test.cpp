#include "intake/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrimo::intake {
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

}  // namespace
}  // namespace vestrimo::intake
