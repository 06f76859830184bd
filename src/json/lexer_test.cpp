#include "json/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace vestrimo::json {
namespace {

const char* token_name(Token token) {
  switch (token) {
    case Token::BeginObject:
      return "{";
    case Token::EndObject:
      return "}";
    case Token::BeginArray:
      return "[";
    case Token::EndArray:
      return "]";
    case Token::Name:
      return "name";
    case Token::String:
      return "string";
    case Token::Integer:
      return "integer";
    case Token::Double:
      return "double";
    case Token::True:
      return "true";
    case Token::False:
      return "false";
    case Token::Null:
      return "null";
    case Token::NaN:
      return "nan";
    case Token::Infinity:
      return "inf";
    case Token::MinusInfinity:
      return "-inf";
    default:
      return "?";
  }
}

// Every token of the text fed in `pieces`, as "kind begin-end raw" (a '\'
// after the kind when the string holds an escape), then "end" or the fault.
std::string tokens_in_pieces(const std::vector<std::string_view>& pieces) {
  if (pieces.empty()) return tokens_in_pieces({std::string_view()});
  Lexer lexer;
  std::size_t fed = 0;
  std::string tokens;
  for (;;) {
    const Token token = next(lexer);
    if (token == Token::More) {
      EXPECT_LE(fed, pieces.size()) << "More after the last piece";
      if (fed >= pieces.size()) return tokens + "waits after the end";
      feed(lexer, pieces[fed], fed + 1 == pieces.size());
      ++fed;
      continue;
    }
    if (token == Token::End) return tokens + "end";
    if (token == Token::Refused) return tokens + describe(lexer.fault);
    tokens += std::string(token_name(token)) + (lexer.escaped ? "\\ " : " ") + std::to_string(lexer.begin) +
              "-" + std::to_string(lexer.end) + " " + std::string(lexer.raw) + " | ";
  }
}

struct TokenCase {
  std::string_view text;
  std::string_view tokens;
};

const TokenCase kTokenCases[] = {
    {R"({"a": [1, -0.5e3, "x\n"], "b": null})",
     R"({ 0-1  | name 1-4 a | [ 6-7  | integer 7-8 1 | double 10-16 -0.5e3 | string\ 18-23 x\n | ] 23-24  | )"
     R"(name 26-29 b | null 31-35 null | } 35-36  | end)"},
    {"[NaN, Infinity, -Infinity, true, false]",
     "[ 0-1  | nan 1-4 NaN | inf 6-14 Infinity | -inf 16-25 -Infinity | true 27-31 true | "
     "false 33-38 false | ] 38-39  | end"},
    {" 123456789012345678901234567890 ", "integer 1-31 123456789012345678901234567890 | end"},
    // A '.' or an 'e' belongs to a number only with digits after it.
    {"[1.]", "[ 0-1  | integer 1-2 1 | Expecting ',' delimiter: line 1 column 3 (char 2)"},
    {"[1e+]", "[ 0-1  | integer 1-2 1 | Expecting ',' delimiter: line 1 column 3 (char 2)"},
    {"1.5e", "double 0-3 1.5 | Extra data: line 1 column 4 (char 3)"},
    {"-", "Expecting value: line 1 column 1 (char 0)"},
    {"-Inf", "Expecting value: line 1 column 1 (char 0)"},
    {"nul", "Expecting value: line 1 column 1 (char 0)"},
    // Positions count characters, not bytes, and lines from one.
    {"[\"\xC3\xA9\",\n \"\\q\"]",
     "[ 0-1  | string 1-5 \xC3\xA9 | Invalid \\escape: line 2 column 3 (char 8)"},
    {"[\"a\xC3(\"]", "[ 0-1  | Invalid UTF-8 byte at: line 1 column 4 (char 3)"},
    {"[\"ab", "[ 0-1  | Unterminated string starting at: line 1 column 2 (char 1)"},
    {"\"\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 2 (char 1)"},
    {"{\"a\" 1}", "{ 0-1  | name 1-4 a | Expecting ':' delimiter: line 1 column 6 (char 5)"},
    {"\xEF\xBB\xBF[]", "Unexpected UTF-8 byte order mark: line 1 column 1 (char 0)"},
    {"", "Expecting value: line 1 column 1 (char 0)"},
};

// The tokens of a whole text, of the text one byte at a time, and of the
// text cut into two pieces at every place are the same: a token that a
// piece's end cuts is held until it is whole, and a byte a number was read
// ahead to is judged where it stands.
TEST(Lexer, TokensAreTheSameWhereverPiecesAreCut) {
  for (const TokenCase& c : kTokenCases) {
    EXPECT_EQ(tokens_in_pieces({c.text}), c.tokens) << c.text;
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < c.text.size(); ++i) bytes.push_back(c.text.substr(i, 1));
    EXPECT_EQ(tokens_in_pieces(bytes), c.tokens) << c.text << " byte by byte";
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(tokens_in_pieces({c.text.substr(0, cut), c.text.substr(cut)}), c.tokens)
          << c.text << " cut at " << cut;
    }
  }
}

// A string longer than the splice that joins a cut token to the next piece
// is read on in the piece itself, and its place is still its own.
TEST(Lexer, LongCutStringIsReadWhole) {
  const std::string long_string = "[\"" + std::string(1000, 'x') + "\\n\", 7]";
  const std::string expected =
      "[ 0-1  | string\\ 1-1005 " + std::string(1000, 'x') + "\\n | integer 1007-1008 7 | ] 1008-1009  | end";
  for (std::size_t cut : {2u, 100u, 700u, 1001u, 1002u, 1003u}) {
    const std::string_view text = long_string;
    EXPECT_EQ(tokens_in_pieces({text.substr(0, cut), text.substr(cut)}), expected) << cut;
  }
}

// start_value reads one value inside a whole text and ends after it,
// whatever follows.
TEST(Lexer, StartValueReadsOneValue) {
  const std::string_view text = R"([1, {"a": 2} not json)";
  Lexer lexer;
  start_value(lexer, text, 3);
  std::vector<Token> tokens;
  for (Token token; (token = next(lexer)) != Token::End;) {
    ASSERT_NE(token, Token::Refused) << describe(lexer.fault);
    tokens.push_back(token);
  }
  EXPECT_EQ(tokens, (std::vector<Token>{Token::BeginObject, Token::Name, Token::Integer, Token::EndObject}));
  EXPECT_EQ(lexer.end, 12u);
}

// next_accepted ends the run, naming the fault, where a text thought
// checked is no JSON after all.
TEST(Lexer, NextAcceptedFailsOnARefusal) {
  Lexer lexer;
  feed(lexer, "[1, }", true);
  EXPECT_EQ(next_accepted(lexer), Token::BeginArray);
  EXPECT_EQ(next_accepted(lexer), Token::Integer);
  try {
    next_accepted(lexer);
    FAIL() << "no failure";
  } catch (const base::Failure& failure) {
    EXPECT_STREQ(
        failure.what(),
        "JSON text that was accepted before is refused now: Expecting value: line 1 column 5 (char 4)");
  }
}

TEST(Lexer, StringTextReadsEscapes) {
  const struct {
    std::string_view raw;
    std::string_view text;
  } cases[] = {
      {R"(a\"\\\/\b\f\n\r\tz)", "a\"\\/\b\f\n\r\tz"},
      {R"(\u00e9\u00E9)", "\xC3\xA9\xC3\xA9"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {R"(\ud83d)", "\xED\xA0\xBD"},            // a lone surrogate is kept
      {R"(\ude00\ud83d)", "\xED\xB8\x80\xED\xA0\xBD"},
  };
  for (const auto& c : cases) {
    std::string scratch;
    EXPECT_EQ(string_text(c.raw, true, scratch), c.text) << c.raw;
  }
  std::string scratch;
  EXPECT_EQ(string_text(R"(\n)", false, scratch), R"(\n)");  // no escape said: the bytes as they stand
}

TEST(Lexer, EscapeUnit) {
  EXPECT_EQ(escape_unit("00e9"), 0xE9);
  EXPECT_EQ(escape_unit("FFFF"), 0xFFFF);
  EXPECT_EQ(escape_unit("D83d"), 0xD83D);
  EXPECT_EQ(escape_unit("12g4"), -1);
  EXPECT_EQ(escape_unit("-123"), -1);
}

}  // namespace
}  // namespace vestrimo::json
