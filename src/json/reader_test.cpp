/*
 * Pins down which texts the reader accepts, what values they become and how refusals are
 * described. Many accepted texts are read and printed again, so those expectations depend on the
 * printer too; elsewhere the value tree itself is compared. Refused texts are mostly checked by
 * the full description of the fault, with its line, column and character offset. Further checks
 * cover repeated names, the nesting limit and what a caller's value holds after a refusal.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/failure.h"
#include "json/printer.h"

namespace vestrimo::json {
namespace {

// Reads `text`, which must be accepted, and returns its printed form.
std::string reprint(std::string_view text) {
  Json value;
  Fault fault;
  // ASSERT_TRUE needs a function that returns void, so a refused text is only recorded here and
  // the still untouched value is printed.
  EXPECT_TRUE(read_json(text, value, fault)) << text << ": " << describe(fault);
  return to_printed(value);
}

// Reads `text`, which must be refused, and returns the fault's description.
std::string refusal(std::string_view text) {
  Json value;
  Fault fault;
  EXPECT_FALSE(read_json(text, value, fault)) << text;
  return describe(fault);
}

TEST(Reader, ReadThenPrint) {
  struct Case {
    std::string text;
    std::string printed;
  };
  // -0 is an integer and loses its sign, while -0.0 is a double and keeps it. Digits and exponent
  // have to be weighed together: 1000e-326 is 1e-323, still above the smallest double of about
  // 5e-324, though 1e-326 alone would round to zero. In the row with three surrogate escapes the
  // first d800 is followed by another high half and stays alone; the second pairs with dc00.
  const Case cases[] = {
      // Numbers: integers stay exact, everything else is a double.
      {"1e2", "100.0"},
      {"1.5E3", "1500.0"},
      {"0.10", "0.1"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"1E400", "Infinity"},
      {"-1e400", "-Infinity"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0.0000001e-400", "0.0"},
      {"1000e-326", "1e-323"},
      {"0e999999999999999999999", "0.0"},
      {"1e999999999999999999999", "Infinity"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-123456789012345678901234567890", "-123456789012345678901234567890"},
      {"1700000000.5", "1700000000.5"},
      {"[NaN, Infinity, -Infinity]", "[NaN, Infinity, -Infinity]"},
      // Strings.
      {"\"\xC3\xA9\"", "\"\\u00e9\""},
      {"\"\\u00E9\"", "\"\\u00e9\""},
      {"\"\xF0\x9F\x98\x80\"", "\"\\ud83d\\ude00\""},
      {"\"\\ud83d\\ude00\"", "\"\\ud83d\\ude00\""},
      {"\"\\ud800\"", "\"\\ud800\""},
      {"\"a\\udc00b\"", "\"a\\udc00b\""},
      {"\"\\ud800\\ud800\\udc00\"", "\"\\ud800\\ud800\\udc00\""},
      {"\"\\ud800\\u0041\"", "\"\\ud800A\""},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u007f\"", "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0000\\u007f\""},
      // Structure: order kept, repeated names keep the first place and the last value.
      {"{\"b\":1,\"a\":\"\xC3\xA9\"}", "{\"b\": 1, \"a\": \"\\u00e9\"}"},
      {"{\"a\": 1, \"b\": 2, \"a\": 3}", "{\"a\": 3, \"b\": 2}"},
      {"{\"a\": 1, \"a\": {\"x\": 1, \"x\": 2}, \"c\": 0, \"a\": [5]}", "{\"a\": [5], \"c\": 0}"},
      {" \t\r\n[ 1 ,\r\n{ } , [ ] ,true,false,null ] \n", "[1, {}, [], true, false, null]"},
      {"\"top\"", "\"top\""},
      {"null", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(reprint(c.text), c.printed) << c.text;
}

TEST(Reader, SpecialBytesAtEveryPlaceInALongText) {
  // Each special byte, at every place within and across 8-byte words, must
  // stop the scan for plain text exactly there.
  struct Special {
    std::string raw;      // as written inside the quotes
    std::string decoded;  // as it stands in the value
    bool accepted;
  };
  const Special specials[] = {
      {"\\\"", "\"", true},   {"\\\\", "\\", true}, {"\\n", "\n", true}, {"\xC3\xA9", "\xC3\xA9", true},
      {"\x7F", "\x7F", true}, {"~", "~", true},     {" ", " ", true},    {"\x1F", "", false},
      {"\t", "", false},      {"\xFF", "", false},
  };
  for (const Special& special : specials) {
    // The opening quote comes first, so the special byte lands at offsets 1 to 20 and meets each
    // of the eight places within a word at least twice.
    for (std::size_t before = 0; before < 20; ++before) {
      std::string prefix(before, 'a');
      // Ten plain letters follow, so after an accepted special byte the scan has to resume and
      // find the closing quote.
      std::string text = "\"" + prefix + special.raw + "bcdefghijk\"";
      Json value;
      Fault fault;
      bool accepted = read_json(text, value, fault);
      ASSERT_EQ(accepted, special.accepted) << text;
      if (accepted) {
        EXPECT_EQ(value, Json(prefix + special.decoded + "bcdefghijk")) << text;
      } else {
        // The fault lies on the special byte itself: with three letters before it, the quote is at
        // 0, the letters at 1 to 3 and the byte at 4.
        EXPECT_EQ(fault.offset, before + 1) << text;
      }
    }
  }
}

TEST(Reader, RepeatedNamesInLargeObject) {
  // Beyond the size where the reader indexes names.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  text += "\"k3\": \"last\", \"k39\": null, \"end\": true}";
  Json value;
  Fault fault;
  ASSERT_TRUE(read_json(text, value, fault));
  const JsonObject& object = value.as_object();
  // 43 members were written and two repeat a name, which leaves 41. The later values move to the
  // first places 3 and 39, their own places are dropped, and "end" slides from 42 to 40.
  ASSERT_EQ(object.size(), 41u);
  EXPECT_EQ(object[3].name, "k3");
  EXPECT_EQ(object[3].value, Json("last"));
  EXPECT_EQ(object[4].value, Json(JsonInteger{"4"}));
  // null counts as a last value like any other: it replaces 39 and does not remove the member.
  EXPECT_TRUE(object[39].value.is_null());
  EXPECT_EQ(object[40].name, "end");
}

TEST(Reader, KindsOfNumbers) {
  Json value;
  Fault fault;
  ASSERT_TRUE(read_json("[-0, 12, 1.0, 1e0, NaN]", value, fault));
  const JsonArray& numbers = value.as_array();
  // The sign of an integer zero is already gone from the stored digits, not just from the print.
  EXPECT_EQ(numbers[0], Json(JsonInteger{"0"}));
  EXPECT_EQ(numbers[1], Json(JsonInteger{"12"}));
  EXPECT_TRUE(numbers[2].is_double());
  EXPECT_TRUE(numbers[3].is_double());
  // NaN compares unequal to itself, so equality cannot check it.
  EXPECT_TRUE(std::isnan(numbers[4].as_double()));
}

TEST(Reader, RefusedTexts) {
  struct Case {
    std::string text;
    std::string description;
  };
  // Columns count from 1 and chars from 0, both in characters. In the three-line case four
  // characters run up to the first line feed, five more to the second, then two blanks, so x is at
  // char 11 and column 3, though the accented letter takes two bytes. An unterminated string is
  // reported at its opening quote, a bad escape at its backslash. In 01 and 1. the number ends
  // after the first digit, so the rest is extra data.
  const Case cases[] = {
      {"", "Expecting value: line 1 column 1 (char 0)"},
      {"   ", "Expecting value: line 1 column 4 (char 3)"},
      {"\xEF\xBB\xBF{}", "Unexpected UTF-8 byte order mark: line 1 column 1 (char 0)"},
      {"[1, 2,]", "Expecting value: line 1 column 7 (char 6)"},
      {"{\"a\": 1,}", "Expecting property name enclosed in double quotes: line 1 column 9 (char 8)"},
      {"{'a': 1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
      {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
      {"{\"a\": 1 \"b\": 2}", "Expecting ',' delimiter: line 1 column 9 (char 8)"},
      {"[1, 2", "Expecting ',' delimiter: line 1 column 6 (char 5)"},
      {"{\"a\": 1} x", "Extra data: line 1 column 10 (char 9)"},
      {"01", "Extra data: line 1 column 2 (char 1)"},
      {"1.", "Extra data: line 1 column 2 (char 1)"},
      {"1e", "Extra data: line 1 column 2 (char 1)"},
      {"-", "Expecting value: line 1 column 1 (char 0)"},
      {"+1", "Expecting value: line 1 column 1 (char 0)"},
      {"nul", "Expecting value: line 1 column 1 (char 0)"},
      {"nan", "Expecting value: line 1 column 1 (char 0)"},
      {"[\"abc", "Unterminated string starting at: line 1 column 2 (char 1)"},
      {"\"abc\\", "Unterminated string starting at: line 1 column 1 (char 0)"},
      {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
      {"\"a\nb\"", "Invalid control character at: line 1 column 3 (char 2)"},
      {std::string("\"a\0b\"", 5), "Invalid control character at: line 1 column 3 (char 2)"},
      {"\"ab\\x\"", "Invalid \\escape: line 1 column 4 (char 3)"},
      {"\"\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 2 (char 1)"},
      {"\"\\u12\"", "Invalid \\uXXXX escape: line 1 column 2 (char 1)"},
      // Not UTF-8: a stray continuation byte, an overlong form, an encoded
      // surrogate, a cut-off sequence, a byte outside a string.
      {"\"a\x80\"", "Invalid UTF-8 byte at: line 1 column 3 (char 2)"},
      {"\"\xC0\xAF\"", "Invalid UTF-8 byte at: line 1 column 2 (char 1)"},
      {"\"\xED\xA0\x80\"", "Invalid UTF-8 byte at: line 1 column 2 (char 1)"},
      {"\"\xE2\x82\"", "Invalid UTF-8 byte at: line 1 column 2 (char 1)"},
      {"[\xFF]", "Expecting value: line 1 column 2 (char 1)"},
      // Characters before the fault count once each, whatever their UTF-8 length.
      {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\", x]", "Expecting value: line 1 column 9 (char 8)"},
      {"{\"\xC3\xA9\xC3\xA9\": 1}}", "Extra data: line 1 column 10 (char 9)"},
      // Lines and columns count from the last line feed.
      {"[1,\n\"\xC3\xA9\",\n  x]", "Expecting value: line 3 column 3 (char 11)"},
      {"\r\n\r\n}", "Expecting value: line 3 column 1 (char 4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.description) << c.text;
}

TEST(Reader, NestingLimit) {
  // Just inside the limit is read; deeper nesting is refused cleanly, with
  // a description that has no position.
  for (const char* open_close : {"[]", "{}"}) {
    auto nested = [&](int depth) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += open_close[0] == '[' ? "[" : "{\"k\":";
      // The innermost object needs a value; as 1000 containers around this scalar are accepted, a
      // scalar is no level of its own.
      text += "0";
      text += std::string(depth, open_close[1]);
      return text;
    };
    Json value;
    Fault fault;
    EXPECT_TRUE(read_json(nested(1000), value, fault)) << describe(fault);
    EXPECT_FALSE(read_json(nested(1001), value, fault));
    EXPECT_FALSE(fault.has_position);
    EXPECT_EQ(describe(fault), "JSON nested deeper than 1000 levels");
  }
  // Far deeper than any stack could take by recursion.
  Json value;
  Fault fault;
  // read_value calls itself for each open container, so the limit also bounds the call stack. None
  // of the brackets is closed, yet the fault is the nesting, met long before the end of the text.
  EXPECT_FALSE(read_json(std::string(1'000'000, '['), value, fault));
  EXPECT_EQ(describe(fault), "JSON nested deeper than 1000 levels");
}

TEST(Reader, RefusalLeavesOutputUntouched) {
  Json value = "kept";
  Fault fault;
  // read_json moves its result to the output only after the end of the text was accepted; the 1
  // read before the fault is dropped with the reader's scratch.
  EXPECT_FALSE(read_json("[1, x]", value, fault));
  EXPECT_EQ(value, Json("kept"));
}

TEST(Reader, ReadOrFailNamesTheSource) {
  EXPECT_EQ(read_json_or_fail(" {\"success\": true} ", "reply"), Json(JsonObject{{"success", true}}));
  try {
    read_json_or_fail("<html>", "reply from https://h/api/mark");
    // Reached only when the call returned without throwing.
    FAIL() << "no failure";
  } catch (const base::Failure& failure) {
    // what() gives a C string: EXPECT_EQ would compare addresses, EXPECT_STREQ compares the text.
    EXPECT_STREQ(failure.what(), "reply from https://h/api/mark: Expecting value: line 1 column 1 (char 0)");
  }
}

}  // namespace
}  // namespace vestrimo::json
