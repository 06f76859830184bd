#include "server/json_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "server/json_printer.h"
#include "server/json_reader.h"

namespace vestrimo::server {
namespace {

// What write_json_text wrote, or the message it failed with.
struct Outcome {
  std::string written;
  std::string failure;
};

Outcome streamed(const std::string& text) {
  Outcome outcome;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  try {
    write_json_text(text, "reply", stream);
  } catch (const base::Failure& failure) {
    outcome.failure = failure.what();
  }
  std::fclose(stream);
  outcome.written.assign(buffer, size);
  std::free(buffer);
  return outcome;
}

// What the value tree gives for the same text.
Outcome through_tree(const std::string& text) {
  Outcome outcome;
  try {
    outcome.written = to_printed(read_json_or_fail(text, "reply")) + "\n";
  } catch (const base::Failure& failure) {
    outcome.failure = failure.what();
  }
  return outcome;
}

// Texts whose printed form (or fault) the text printer must reproduce.
const char* const kTexts[] = {
    // Scalars and blanks.
    "null",
    " true ",
    "false",
    "\t\r\n0\n",
    "-0",
    "-00",
    "01",
    "12345678901234567890123456789",
    "-12345678901234567890123456789",
    "1e2",
    "1.5E3",
    "0.10",
    "-0.0",
    "1E400",
    "-1e400",
    "1e-400",
    "2.5e-7",
    "1.",
    "1e",
    "1e+",
    ".5",
    "-",
    "+1",
    "NaN",
    "Infinity",
    "-Infinity",
    "-Inf",
    "nul",
    "truex",
    "",
    "   ",
    "\xEF\xBB\xBF{}",
    // Strings: escapes, raw UTF-8, DEL, surrogates (paired, lone, reversed).
    R"("")",
    R"("plain / text")",
    R"("\" \\ \/ \b \f \n \r \t")",
    R"("\u0000\u001f\u0020\u007e\u007F")",
    "\"caf\xC3\xA9 \xF0\x9F\x98\x80 \x7F end\"",
    R"("\u00e9\u00E9\uFFFF")",
    R"("\ud83d\ude00")",
    R"("\ud83d")",
    R"("\ude00\ud83d")",
    R"("\ud83d\u0041")",
    R"("\ud83d\ud83d\ude00")",
    R"("x\ud800")",
    R"("\u12")",
    R"("\u12G4")",
    R"("\x")",
    "\"tab\there\"",
    "\"\xC3\"",
    "\"\xED\xA0\x80\"",
    "\"\xF4\x90\x80\x80\"",
    "\"unterminated",
    R"("unterminated\)",
    // Containers and separators.
    "[]",
    "{}",
    "[ ]",
    "{ }",
    "[1,2 , 3]",
    "[1,]",
    "[,1]",
    "[1 2]",
    R"({"a":1,"b":[true,{"c":null}]})",
    R"({"a" : 1 , "b" : 2})",
    R"({"a":1,})",
    R"({"a" 1})",
    R"({1:2})",
    R"({"a":1}{})",
    "[[[[]]]]",
    "[{]",
    R"({"k\u00e9y\n": "v"})",
    R"([{"x": 1.25, "y": "\u2028"}, {"x": -0, "y": 1e-5}])",
    // Repeated names: last value at the first place, also when written differently.
    R"({"a":1,"b":2,"a":3})",
    R"({"a":1,"\u0061":2})",
    R"([{"a":1},{"a":2},{"b":{"c":1,"c":2}}])",
    R"({"a":{"x":1},"b":{"x":2}})",
    R"({"a":1,"a":2,"a":)",
    R"({"a":1,"a":2} x)",
    R"({"m0":0,"m1":1,"m2":2,"m3":3,"m4":4,"m5":5,"m6":6,"m7":7,"m8":8,"m9":9,"m10":10,"m11":11,"m12":12,"m13":13,"m14":14,"m15":15,"m16":16,"m17":17,"m3":33})",
    R"({"m0":0,"m1":1,"m2":2,"m3":3,"m4":4,"m5":5,"m6":6,"m7":7,"m8":8,"m9":9,"m10":10,"m11":11,"m12":12,"m13":13,"m14":14,"m15":15,"m16":16,"m17":17})",
};

TEST(JsonTextTest, SameOutputAndFaultsAsTheTree) {
  for (const char* text : kTexts) {
    const Outcome expected = through_tree(text);
    const Outcome actual = streamed(text);
    EXPECT_EQ(actual.written, expected.written) << text;
    EXPECT_EQ(actual.failure, expected.failure) << text;
  }
}

TEST(JsonTextTest, NestingLimitAsTheReader) {
  for (int depth : {999, 1000, 1001}) {
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    for (int i = 0; i < depth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(depth, '}');
    for (const std::string& text : {arrays, objects}) {
      const Outcome expected = through_tree(text);
      const Outcome actual = streamed(text);
      EXPECT_EQ(actual.written, expected.written) << depth;
      EXPECT_EQ(actual.failure, expected.failure) << depth;
    }
  }
}

TEST(JsonTextTest, ShapeOfText) {
  EXPECT_EQ(check_json_text(R"({"a": [1, {"b": 2}], "c": {"b": 3}})"), TextShape::Plain);
  EXPECT_EQ(check_json_text(R"({"a": [1, {"b": 2, "b": 3}]})"), TextShape::Repeated);
  EXPECT_EQ(check_json_text(R"({"a": 1, "\u0061": 2})"), TextShape::Repeated);
  EXPECT_EQ(check_json_text(R"({"a": 1 "b": 2})"), TextShape::Refused);
  EXPECT_EQ(check_json_text("[1] [2]"), TextShape::Refused);
}

TEST(JsonTextTest, LargeOutputIsWrittenWhole) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i) text += ',';
    text += R"({"n":)" + std::to_string(i) + R"(,"t":"caf\u00e9 \"q\"","d":0.5})";
  }
  text += ']';
  EXPECT_EQ(streamed(text).written, through_tree(text).written);
}

TEST(JsonTextTest, MemberAndElementSpans) {
  const std::string text = R"( { "a" : [1, "x,]"] , "k\u00e9\"" : {"n": "}"}, "z":-1.5e3 } )";
  ASSERT_EQ(check_json_text(text), TextShape::Plain);
  const std::vector<MemberSpan> members = object_member_spans(text);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "a");
  EXPECT_EQ(members[0].value, R"([1, "x,]"])");
  EXPECT_EQ(members[1].name, "k\xC3\xA9\"");
  EXPECT_EQ(members[1].value, R"({"n": "}"})");
  EXPECT_EQ(members[2].name, "z");
  EXPECT_EQ(members[2].value, "-1.5e3");

  const std::vector<std::string_view> elements = array_element_spans(members[0].value);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0], "1");
  EXPECT_EQ(elements[1], R"("x,]")");
  EXPECT_TRUE(array_element_spans("[ ]").empty());
  EXPECT_TRUE(object_member_spans("{ }").empty());
  EXPECT_TRUE(object_member_spans("[1]").empty());
}

// Texts that the printer copies in runs as they stand, and the places where
// the printed form differs from them: blanks, escapes that read back as
// something printed otherwise, decimals with trailing zeros or too many
// digits to keep, DEL and characters beyond ASCII.
TEST(JsonTextTest, PrintsRunsAndRewritesOnlyWhatDiffers) {
  const char* const texts[] = {
      R"({"a": [1, 2], "b": {"c": null}})",
      R"({"a":[1,2] ,"b" :{ "c":null }})",
      "[1,\t2 ,\n3\r]",
      R"(["\u00e9", "\u00E9", "\u0041", "\/", "\u007f", "\u001B", "\u000a", "\b\f\n\r\t\"\\"])",
      R"(["\ud83d\ude00", "\uD83D\ude00", "\ud83d\uDE00", "\ud83d", "\ude00x", "\ud83dx"])",
      "[\"caf\xc3\xa9 \x7f \xf0\x9f\x98\x80\"]",
      R"([1704067200.000, 0.000, -0.0, -0.000, 123.4500, 1.0, 0.5, 10.25])",
      R"([0.0001, 0.00001, 0.000123, 1234567890123456.0, 123456789012345.6, 12345678901234.56])",
      R"([1.5e3, 2E-7, 100000000000000000000.0, 0.1000000000000000055511151231257827, -0])",
      R"([-12.340, 99999999999999.9, 999999999999999.9, 0.30000000000000004, 5e-324])",
  };
  for (const char* text : texts) {
    const Outcome expected = through_tree(text);
    ASSERT_TRUE(expected.failure.empty()) << text << ": " << expected.failure;
    EXPECT_EQ(streamed(text).written, expected.written) << text;
    std::string direct;
    reprint_json_text(text, direct);
    EXPECT_EQ(direct + "\n", expected.written) << text;
  }
}

// Strings are scanned many bytes at a time: each byte that ends a plain run
// or prints otherwise (the closing quote, an escape, DEL, a character beyond
// ASCII, a control character that the reader refuses) is found wherever it
// stands in a long run, and the spans of members end at the right quote.
TEST(JsonTextTest, StringBytesFoundAtEveryPlaceOfALongRun) {
  const char* const stops[] = {"\"",     "\\\"\"", "\\/\"",      "\\u0041\"",          "\\u00e9\"",
                               "\x7F\"", "~\"",    "\xC3\xA9\"", "\xF0\x9F\x98\x80\"", "\x01\""};
  for (const char* stop : stops) {
    for (std::size_t place = 0; place <= 40; ++place) {
      const std::string value = "\"" + std::string(place, 'a') + stop;
      const std::string text = "{\"k\": " + value + ", \"" + std::string(40 - place, 'b') + "\": 1}";
      const Outcome expected = through_tree(text);
      EXPECT_EQ(streamed(text).written, expected.written) << text;
      EXPECT_EQ(streamed(text).failure, expected.failure) << text;
      if (!expected.failure.empty()) continue;
      const std::vector<MemberSpan> members = object_member_spans(text);
      ASSERT_EQ(members.size(), 2u) << text;
      EXPECT_EQ(members[0].value, value) << text;
      EXPECT_EQ(members[1].name, std::string(40 - place, 'b')) << text;
    }
  }
}

// A member tells whether its name, and its value when a string, hold an
// escape; a reader takes the bytes as they stand only when they do not.
TEST(JsonTextTest, MembersTellWhetherTheyHoldEscapes) {
  const struct {
    const char* object;
    bool name_escaped;
    bool value_escaped;
  } cases[] = {
      {R"({"a": "b"})", false, false},
      {R"({"\u0061": "b"})", true, false},
      {R"({"a\"": "b"})", true, false},
      {R"({"a": "\\"})", false, true},
      {R"({"a": "x\/y"})", false, true},
      {R"({"a\n": "\t"})", true, true},
      {R"({"a": ["\n"]})", false, false},
      {R"({"a": {"\n": 1}})", false, false},
      {R"({"a": 1.5})", false, false},
      {R"({"a": "caf\u00e9 0123456789abcdef0123456789abcdef"})", false, true},
      {R"({"0123456789abcdef0123456789abcdef\u00e9": null})", true, false},
  };
  for (const auto& c : cases) {
    MemberCursor cursor;
    ASSERT_TRUE(open_object(c.object, cursor)) << c.object;
    RawMember member;
    ASSERT_TRUE(next_member(cursor, member)) << c.object;
    EXPECT_EQ(member.name_escaped, c.name_escaped) << c.object;
    EXPECT_EQ(member.value_escaped, c.value_escaped) << c.object;
  }
  // Each member is told anew.
  MemberCursor cursor;
  ASSERT_TRUE(open_object(R"({"\u0061": "\n", "b": "c"})", cursor));
  RawMember member;
  ASSERT_TRUE(next_member(cursor, member));
  EXPECT_TRUE(member.name_escaped && member.value_escaped);
  ASSERT_TRUE(next_member(cursor, member));
  EXPECT_FALSE(member.name_escaped || member.value_escaped);
}

TEST(JsonTextTest, CursorsWalkMembersAndElements) {
  const std::string text = R"( {"a" :1 , "b\u0061": {"x": [2]},"c":"}" } )";
  MemberCursor members;
  ASSERT_TRUE(open_object(text, members));
  std::vector<std::string> seen;
  RawMember member;
  while (next_member(members, member))
    seen.push_back(std::string(member.name) + "=" + std::string(member.value));
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b\\u0061={\"x\": [2]}", "c=\"}\""}));
  // After the last member the cursor stands right after the object.
  EXPECT_EQ(members.p, text.data() + text.rfind('}') + 1);
  std::string scratch;
  EXPECT_EQ(string_content("b\\u0061", scratch), "ba");
  EXPECT_EQ(string_content("plain", scratch), "plain");

  ElementCursor elements;
  ASSERT_TRUE(open_array(" [ 1 , [2, 3],\n\"x\" ] ", elements));
  std::vector<std::string> items;
  std::string_view element;
  while (next_element(elements, element)) items.emplace_back(element);
  EXPECT_EQ(items, (std::vector<std::string>{"1", "[2, 3]", "\"x\""}));
  EXPECT_FALSE(open_array("{}", elements));
  EXPECT_FALSE(open_object("[]", members));
  ASSERT_TRUE(open_object("{}", members));
  EXPECT_FALSE(next_member(members, member));
}

}  // namespace
}  // namespace vestrimo::server
