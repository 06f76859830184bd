/*
 * Compares what the printer makes of value trees with spelled-out texts: numbers, string escapes,
 * containers and the text form used in messages. Two checks also read printed output back, doubles
 * through std::from_chars and whole values through the reader. Streamed output goes to a temporary
 * file and must equal to_printed plus one line feed.
 */
#include "json/printer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "base/failure.h"
#include "json/reader.h"

namespace vestrimo::json {
namespace {

TEST(Printer, FormatDouble) {
  struct Case {
    double value;
    const char* printed;
  };
  // The pairs around the switch of notation matter most: 1e15 still prints positionally with ".0"
  // while 1e16 becomes 1e+16, and 0.0001 stays positional while 1e-5 becomes 1e-05.
  const Case cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e-5, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1700000000.123, "1700000000.123"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1e100, "1e+100"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    std::string printed;
    append_double(c.value, printed);
    EXPECT_EQ(printed, c.printed) << c.printed;
  }
}

TEST(Printer, DoublesReadBackExactly) {
  // The printed digits are the shortest that read back as the same double.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Random bits taken as a double spread over the whole range of exponents and both signs.
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // NaNs have to go: the payload bits are not in the printed form, so the comparison of bytes
    // would fail.
    if (!std::isfinite(value)) continue;
    std::string printed;
    append_double(value, printed);
    double back = 0;
    auto [end, error] = std::from_chars(printed.data(), printed.data() + printed.size(), back);
    ASSERT_EQ(error, std::errc()) << printed;
    // A parse that stops early still reports no error, so the end is checked too.
    ASSERT_EQ(end, printed.data() + printed.size()) << printed;
    // Comparing bytes also tells -0.0 from 0.0, which == takes as equal.
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << printed;
  }
}

TEST(Printer, StringEscapes) {
  struct Case {
    // A std::string with its own length, because one case holds a NUL byte at which a C string
    // would end.
    std::string text;
    std::string printed;
  };
  // Characters beyond U+FFFF print as a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
  // upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
  const Case cases[] = {
      {"", "\"\""},
      {"plain / text ~", "\"plain / text ~\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"caf\xC3\xA9", "\"caf\\u00e9\""},
      {"\xE2\x82\xAC", "\"\\u20ac\""},
      {"\xEF\xBF\xBF", "\"\\uffff\""},
      {"\xF0\x9F\x98\x80!", "\"\\ud83d\\ude00!\""},
      {"\xF4\x8F\xBF\xBF", "\"\\udbff\\udfff\""},
      // Lone surrogates in their three-byte form print as their own escapes.
      {"\xED\xA0\x80", "\"\\ud800\""},
      {"x\xED\xBF\xBFy", "\"x\\udfffy\""},
      // Bytes that are not UTF-8 cannot come from the reader; they still print as ASCII.
      {"a\xFF"
       "b\xC3",
       "\"a\\ufffdb\\ufffd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_printed(Json(c.text)), c.printed) << c.printed;
}

TEST(Printer, Structure) {
  // "b" stands before "a" to show that members keep their order and are not sorted; the 30-digit
  // integer must come out digit for digit.
  Json value = JsonObject{
      {"b", json_integer(1)},
      {"a", JsonArray{nullptr, true, false, JsonInteger{"-123456789012345678901234567890"}, 1e2, JsonArray{},
                      JsonObject{}}},
      {"\xC3\xA9", "x"},
  };
  EXPECT_EQ(to_printed(value),
            "{\"b\": 1, \"a\": [null, true, false, -123456789012345678901234567890, 100.0, [], {}], "
            "\"\\u00e9\": \"x\"}");
  EXPECT_EQ(to_printed(JsonArray{"a"}), "[\"a\"]");
}

TEST(Printer, WriteJsonStreamsTheSameText) {
  // Large enough for many chunks, with texts that need escapes across chunk ends.
  JsonArray entries;
  for (int i = 0; i < 5000; ++i) {
    entries.push_back(JsonObject{{"text", "caf\xC3\xA9 \"" + std::to_string(i) + "\"\n"}, {"ts", 1.5 * i}});
  }
  const Json values[] = {Json(JsonObject{{"entries", std::move(entries)}}), Json(nullptr), Json("x")};
  for (const Json& value : values) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      base::OutputBuffer out(fileno(file));
      write_json(value, out);
      out.flush();
    }
    // The buffer wrote through the descriptor that the file shares, so the file's position stands
    // behind the last byte and gives the length.
    std::string written(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    std::fclose(file);
    EXPECT_EQ(written, to_printed(value) + "\n");
  }
}

TEST(Printer, WriteJsonFailsWhenTheStreamRefuses) {
  std::FILE* read_only = std::fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  base::OutputBuffer out(fileno(read_only));
  // The refusal may show in write_json or only at the flush, so both stand inside the expectation.
  EXPECT_THROW(
      {
        write_json(JsonArray{"a"}, out);
        out.flush();
      },
      base::Failure);
  std::fclose(read_only);
}

TEST(Printer, PrintedFormReadsBackToItself) {
  // Already in the printed form, so input and output can be compared directly.
  // 18446744073709551616 is one more than an unsigned 64-bit integer holds.
  const char* texts[] = {
      "{\"entries\": [{\"label\": \"ERROR\", \"ts\": 1700000000.25, \"text\": "
      "\"a\\u00e9\\ud83d\\ude00\\ud800\"}]}",
      "[0.1, -0.0, 1e+16, 1e-05, NaN, -Infinity, 18446744073709551616]",
  };
  for (const char* text : texts) {
    Json first = read_json_or_fail(text, "test");
    std::string printed = to_printed(first);
    EXPECT_EQ(printed, text);
    EXPECT_EQ(to_printed(read_json_or_fail(printed, "test")), printed);
  }
}

TEST(JsonTextFormTest, TextAsItselfOtherValuesPrinted) {
  EXPECT_EQ(text_form(Json("No error \"x\" é")), "No error \"x\" é");
  EXPECT_EQ(text_form(Json(nullptr)), "null");
  EXPECT_EQ(text_form(Json(1e2)), "100.0");
  // Only a text at the top is shown bare; inside a container it takes quotes and escapes.
  EXPECT_EQ(text_form(Json(JsonObject{{"a", JsonArray{"é", json_integer(1)}}})), "{\"a\": [\"\\u00e9\", 1]}");
}

}  // namespace
}  // namespace vestrimo::json
