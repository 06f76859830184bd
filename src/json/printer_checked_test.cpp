#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"

namespace vestrimo::json {
namespace {

// What checking and printing the text wrote, or the message it failed with.
struct Outcome {
  std::string written;
  std::string failure;
};

Outcome streamed(const std::string& text) {
  Outcome outcome;
  std::FILE* file = std::tmpfile();
  {
    Checked checked;
    Fault fault;
    base::OutputBuffer out(fileno(file));
    if (check_text(text, checked, fault)) {
      write_checked(checked, out);
    } else {
      outcome.failure = "reply: " + describe(fault);
    }
  }
  std::fseek(file, 0, SEEK_END);
  outcome.written.resize(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  if (std::fread(outcome.written.data(), 1, outcome.written.size(), file) != outcome.written.size())
    outcome.failure = "unreadable";
  std::fclose(file);
  return outcome;
}

// The printed form of a checked text, without its line end.
std::string reprinted(const std::string& text) {
  Checked checked;
  Fault fault;
  EXPECT_TRUE(check_text(text, checked, fault)) << text;
  base::OutputBuffer out(base::OutputBuffer::kNoDescriptor);
  print_checked(checked, 0, out);
  return out.text;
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

TEST(PrintChecked, SameOutputAndFaultsAsTheTree) {
  for (const char* text : kTexts) {
    const Outcome expected = through_tree(text);
    const Outcome actual = streamed(text);
    EXPECT_EQ(actual.written, expected.written) << text;
    EXPECT_EQ(actual.failure, expected.failure) << text;
  }
}

TEST(PrintChecked, NestingLimitAsTheReader) {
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

TEST(PrintChecked, LargeOutputIsWrittenWhole) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i) text += ',';
    text += R"({"n":)" + std::to_string(i) + R"(,"t":"caf\u00e9 \"q\"","d":0.5})";
  }
  text += ']';
  EXPECT_EQ(streamed(text).written, through_tree(text).written);
}

// Texts that the printer copies in runs as they stand, and the places where
// the printed form differs from them: blanks, escapes that read back as
// something printed otherwise, decimals with trailing zeros or too many
// digits to keep, DEL and characters beyond ASCII.
TEST(PrintChecked, PrintsRunsAndRewritesOnlyWhatDiffers) {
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
    EXPECT_EQ(reprinted(text) + "\n", expected.written) << text;
  }
}

// Strings are scanned many bytes at a time: each byte that ends a plain run
// or prints otherwise (the closing quote, an escape, DEL, a character beyond
// ASCII, a control character that the reader refuses) is found wherever it
// stands in a long run, and the spans of members end at the right quote.
TEST(PrintChecked, StringBytesFoundAtEveryPlaceOfALongRun) {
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
      Checked checked;
      Fault fault;
      ASSERT_TRUE(check_text(text, checked, fault)) << text;
      ASSERT_EQ(checked.members.size(), 2u) << text;
      const TopMember& first = checked.members[0];
      EXPECT_EQ(text.substr(first.begin, first.end - first.begin), value) << text;
      EXPECT_EQ(checked.members[1].name, std::string(40 - place, 'b')) << text;
    }
  }
}

}  // namespace
}  // namespace vestrimo::json
