#include "json/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"

namespace vestrimo::json {
namespace {

// What a check found, as one comparable text: the shape, and the fault as
// the reader's diagnostic gives it.
// What a check found: refused, accepted with an object that repeats a name,
// or accepted plain.
enum class TextShape { Refused, Repeated, Plain };

TextShape shape_of(bool accepted, const Checked& found) {
  if (!accepted) return TextShape::Refused;
  return found.repeating.empty() ? TextShape::Plain : TextShape::Repeated;
}

std::string outcome(TextShape shape, const Fault& fault) {
  switch (shape) {
    case TextShape::Plain:
      return "plain";
    case TextShape::Repeated:
      return "repeated";
    case TextShape::Refused:
      return "refused: " + describe(fault);
  }
  return "?";
}

// The check fed in the given pieces.
std::string checked_in_pieces(const std::vector<std::string_view>& pieces) {
  Check check;
  for (std::string_view piece : pieces) check_piece(check, piece);
  const bool accepted = finish_check(check);
  return outcome(shape_of(accepted, check.found), check.lexer.fault);
}

// What the reader says, with the shape the table expects for an accepted text.
std::string read(std::string_view text, TextShape accepted_shape) {
  Json value;
  Fault fault;
  if (!read_json(text, value, fault)) return outcome(TextShape::Refused, fault);
  return outcome(accepted_shape, fault);
}

struct Case {
  std::string text;
  TextShape shape;  // what the check finds for an accepted text
};

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      // Accepted, every kind of value.
      {R"({"success": true, "entries": [{"a": 1, "b": [null, false]}], "n": -0.5e+3})", TextShape::Plain},
      {" [1, 2.5, -0, 1E400, NaN, Infinity, -Infinity, \"\", {}] \n", TextShape::Plain},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80 \\u00e9 \\ud83d\\ude00 \\ud800 \\n\\t\\\"\\\\\\/\"", TextShape::Plain},
      {"12345678901234567890123456789", TextShape::Plain},
      {"0", TextShape::Plain},
      {"[0.5e-7,1e5,2E+2]", TextShape::Plain},
      // Repeated names, also through escapes, also in large objects.
      {R"({"a": 1, "b": {"a": 2}, "a": 3})", TextShape::Repeated},
      {R"({"a": 1, "\u0061": 2})", TextShape::Repeated},
      {R"([{"x": 1}, {"x": 2}, {"\ud83d\ude00": 1, "😀": 2}])", TextShape::Repeated},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15,"p":16,"q":17,"r":18,"b":19})",
       TextShape::Repeated},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15,"p":16,"q":17,"r":18})",
       TextShape::Plain},
      // Names alike in their first eight bytes, or in all but their length.
      {R"({"abcdefgh1": 1, "abcdefgh2": 2, "abcdefgh": 3, "abcdefg": 4})", TextShape::Plain},
      {R"({"abcdefgh1": 1, "abcdefgh2": 2, "abcdefgh1": 3})", TextShape::Repeated},
      {R"({"abcdefgh": 1, "abcdefgh\u0000": 2, "a\u0000": 3, "a": 4, "\u0000": 5, "": 6})", TextShape::Plain},
      {R"({"a\u0000": 1, "b": 2, "a\u0000": 3})", TextShape::Repeated},
      {R"({"abcdefgh": 1, "b": 2, "abcdefgh": 3})", TextShape::Repeated},
      // A repeat and a later fault: the fault counts.
      {R"({"a": 1, "a": 2, "b": x})", TextShape::Refused},
      // Refused: every fault the reader names.
      {"", TextShape::Refused},
      {"   \n  ", TextShape::Refused},
      {"\xEF\xBB\xBF{}", TextShape::Refused},
      {" \xEF\xBB\xBF{}", TextShape::Refused},
      {"\xEF\xBB", TextShape::Refused},
      {"[1, 2", TextShape::Refused},
      {"[1,]", TextShape::Refused},
      {"{\"a\": 1,}", TextShape::Refused},
      {"{\"a\" 1}", TextShape::Refused},
      {"{\"a\":", TextShape::Refused},
      {"{\"a\"", TextShape::Refused},
      {"{", TextShape::Refused},
      {"{1: 2}", TextShape::Refused},
      {"[1 2]", TextShape::Refused},
      {"[1] [2]", TextShape::Refused},
      {"01", TextShape::Refused},
      {"1.", TextShape::Refused},
      {"[1.]", TextShape::Refused},
      {"1.e5", TextShape::Refused},
      {"[1e]", TextShape::Refused},
      {"[1e+]", TextShape::Refused},
      {"1e+", TextShape::Refused},
      {"-", TextShape::Refused},
      {"-x", TextShape::Refused},
      {"-Inf", TextShape::Refused},
      {"-Infinityx", TextShape::Refused},
      {"nul", TextShape::Refused},
      {"[nulx]", TextShape::Refused},
      {"tru", TextShape::Refused},
      {"\"abc", TextShape::Refused},
      {"[\"abc\\", TextShape::Refused},
      {"\"a\\x\"", TextShape::Refused},
      {"\"a\\u12\"", TextShape::Refused},
      {"\"a\\u12", TextShape::Refused},
      {"\"a\nb\"", TextShape::Refused},
      {"\"a\xFF\"", TextShape::Refused},
      {"\"a\xE2\x82\"", TextShape::Refused},
      {"\"a\xE2\x82", TextShape::Refused},
      {"\"a\xED\xA0\x80\"", TextShape::Refused},
      {"[\n  1,\n  \"\xC3\xA9\xC3\xA9\" x]", TextShape::Refused},
      {"{\"k\xC3\xA9y\": [1,\n2\n,\n\"unterminated\n", TextShape::Refused},
      {"{\"a\": {\"b\": [}}", TextShape::Refused},
  };
  return kCases;
}

TEST(Check, WholeTextAgreesWithTheReader) {
  for (const Case& c : cases()) {
    Fault fault;
    Checked found;
    const bool accepted = check_text(c.text, found, fault);
    EXPECT_EQ(outcome(shape_of(accepted, found), fault), read(c.text, c.shape)) << c.text;
  }
}

// Every split into two pieces, and one byte at a time, finds the same as
// the whole text: the check holds back what a piece's end cuts.
TEST(Check, EveryPieceBoundaryGivesTheSameResult) {
  for (const Case& c : cases()) {
    const std::string expected = read(c.text, c.shape);
    const std::string_view text = c.text;
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(checked_in_pieces({text.substr(0, split), text.substr(split)}), expected)
          << c.text << " split at " << split;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
    EXPECT_EQ(checked_in_pieces(bytes), expected) << c.text << " byte by byte";
  }
}

// Strings are scanned many bytes at a time: each byte that ends a plain run
// (the closing quote, an escape, a control character, a byte beyond ASCII,
// well-formed or not) is found wherever it stands in a long run, also at
// the last places before and the first after a step.
TEST(Check, StringBytesFoundAtEveryPlaceOfALongRun) {
  const char* const stops[] = {
      "\"",     "\\n\"",  "\\u00e9\"",         "\x01\"", "\x1F\"", "\x7F\"", "~\"", "\xC3\xA9\"",
      "\xC3\"", "\xFF\"", "\xF0\x9F\x98\x80\""};
  for (const char* stop : stops) {
    for (std::size_t place = 0; place <= 40; ++place) {
      const std::string text =
          "[\"" + std::string(place, 'a') + stop + ", \"" + std::string(40 - place, 'b') + "\"]";
      const std::string expected = read(text, TextShape::Plain);
      EXPECT_EQ(checked_in_pieces({text}), expected) << text;
    }
  }
}

// The check counts lines and characters as pieces are done with, many bytes
// at a time with per-lane counters summed now and then: a fault after long
// runs of line feeds and multi-byte characters is placed where the reader
// places it, whatever the run's length and the pieces.
TEST(Check, FaultPositionAfterLongCountedRuns) {
  for (std::size_t length : {4070u, 4079u, 4080u, 4081u, 4095u, 4096u, 4097u, 8161u, 12000u}) {
    std::string text = "[";
    for (std::size_t i = 0; text.size() < length; ++i) {
      text += i % 3 == 0 ? "\"\xC3\xA9\xF0\x9F\x98\x80\",\n" : "\"ab\", ";
    }
    text += "x]";  // the fault
    const std::string expected = read(text, TextShape::Plain);
    const std::string_view whole = text;
    EXPECT_EQ(checked_in_pieces({whole}), expected) << length;
    for (std::size_t piece : {1u, 7u, 16u, 4093u}) {
      std::vector<std::string_view> pieces;
      for (std::size_t at = 0; at < whole.size(); at += piece) pieces.push_back(whole.substr(at, piece));
      EXPECT_EQ(checked_in_pieces(pieces), expected) << length << " in pieces of " << piece;
    }
  }
}

TEST(Check, NestingLimitIsTheReaders) {
  const std::string deepest = std::string(1000, '[') + std::string(1000, ']');
  const std::string too_deep = "{\"a\": " + std::string(1000, '[') + std::string(1000, ']') + "}";
  for (const std::string& text : {deepest, too_deep}) {
    const std::string expected = read(text, TextShape::Plain);
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < text.size(); i += 7) pieces.push_back(std::string_view(text).substr(i, 7));
    EXPECT_EQ(checked_in_pieces(pieces), expected);
    EXPECT_EQ(checked_in_pieces({text}), expected);
  }
  EXPECT_EQ(read(too_deep, TextShape::Plain), "refused: JSON nested deeper than 1000 levels");
}

}  // namespace
}  // namespace vestrimo::json
