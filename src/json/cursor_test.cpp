/*
 * Checks that walking a text token by token finds the same values as their spans in the source.
 * The cursor tests share one pattern: open, step to a member or element, note where its first
 * token begins, skip to its last token, then cut the text at that token's end. Other cases read
 * the lexer directly for its escape flag, or expect a failure on malformed text.
 */
#include "json/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "json/check.h"

namespace vestrimo::json {
namespace {

// The top-level members' spans that the check notes, and the elements a
// cursor walks.
TEST(Cursor, MemberAndElementSpans) {
  // The ']' , ',' and '}' inside strings must not end a value, and the blanks around values must
  // stay out of the spans.
  const std::string text = R"( { "a" : [1, "x,]"] , "k\u00e9\"" : {"n": "}"}, "z":-1.5e3 } )";
  Checked checked;
  Fault fault;
  ASSERT_TRUE(check_text(text, checked, fault));
  ASSERT_TRUE(checked.repeating.empty());
  const auto span = [&](const TopMember& member) {
    return text.substr(member.begin, member.end - member.begin);
  };
  ASSERT_EQ(checked.members.size(), 3u);
  EXPECT_EQ(checked.members[0].name, "a");
  EXPECT_EQ(span(checked.members[0]), R"([1, "x,]"])");
  EXPECT_EQ(checked.members[1].name, "k\xC3\xA9\"");
  EXPECT_EQ(span(checked.members[1]), R"({"n": "}"})");
  EXPECT_EQ(checked.members[2].name, "z");
  EXPECT_EQ(span(checked.members[2]), "-1.5e3");

  Cursor cursor;
  // Starts in the middle of the text: the lexer reads this one value and ends at its ']', so the
  // members after it do not matter.
  open_cursor(cursor, text, checked.members[0].begin);
  std::vector<std::string> elements;
  while (next_element(cursor)) {
    // Taken before the skip, which moves the lexer's begin and end on to the value's last token.
    const std::size_t begin = cursor.lexer.begin;
    skip_value(cursor);
    elements.push_back(text.substr(begin, cursor.lexer.end - begin));
  }
  EXPECT_EQ(elements, (std::vector<std::string>{"1", R"("x,]")"}));

  // The same Checked is filled again, so the three members found before must be gone.
  ASSERT_TRUE(check_text("[1]", checked, fault));
  EXPECT_TRUE(checked.members.empty());
  ASSERT_TRUE(check_text("{ }", checked, fault));
  EXPECT_TRUE(checked.members.empty());
  open_cursor(cursor, "[ ]", 0);
  EXPECT_FALSE(next_element(cursor));
}

// A name, and a string value, tell whether they hold an escape; a reader
// takes the bytes as they stand only when they do not.
TEST(Cursor, StringsTellWhetherTheyHoldEscapes) {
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
    Lexer lexer;
    feed(lexer, c.object, true);
    ASSERT_EQ(next(lexer), Token::BeginObject) << c.object;
    ASSERT_EQ(next(lexer), Token::Name) << c.object;
    EXPECT_EQ(lexer.escaped, c.name_escaped) << c.object;
    // Only the token right after the name counts: for ["\n"] that is the '[', so the escape
    // further in is not reported.
    const bool string_value = next(lexer) == Token::String;
    EXPECT_EQ(string_value && lexer.escaped, c.value_escaped) << c.object;
  }
}

TEST(Cursor, WalksMembersAndElements) {
  const std::string text = R"( {"a" :1 , "b\u0061": {"x": [2]},"c":"}" } )";
  Cursor cursor;
  open_cursor(cursor, text, 0);
  ASSERT_EQ(cursor.token, Token::BeginObject);
  std::vector<std::string> seen;
  while (next_member(cursor)) {
    const std::size_t begin = cursor.lexer.begin;
    skip_value(cursor);
    seen.push_back(std::string(cursor.name) + "=" + text.substr(begin, cursor.lexer.end - begin));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "ba={\"x\": [2]}", "c=\"}\""}));
  // After the last member the cursor stands on the object's end.
  EXPECT_EQ(cursor.token, Token::EndObject);
  // The last '}' in the text is the object's own; the one inside the string comes before it.
  EXPECT_EQ(cursor.lexer.end, text.rfind('}') + 1);

  open_cursor(cursor, " [ 1 , [2, 3],\n\"x\" ] ", 0);
  std::vector<std::string> items;
  while (next_element(cursor)) {
    if (cursor.token == Token::String) {
      items.emplace_back(string_value(cursor));
    } else {
      // A bracket token has an empty raw, so an array gets a fixed text; a number's raw is its
      // digits.
      items.emplace_back(cursor.token == Token::BeginArray ? "[...]" : std::string(cursor.lexer.raw));
      // Without this the walk would step into [2, 3] and list 2 and 3 as items of their own; on a
      // number it does nothing.
      skip_value(cursor);
    }
  }
  EXPECT_EQ(items, (std::vector<std::string>{"1", "[...]", "x"}));
  open_cursor(cursor, "{}", 0);
  EXPECT_FALSE(next_member(cursor));
}

// A cursor over text that is no JSON fails with the lexer's fault; it never
// reads past the text.
TEST(Cursor, FailsOnTextThatIsNoJson) {
  // The faults are met at different moves: a missing ']' after 2, a 1 where the colon belongs, a
  // string without its closing quote, and a ']' where the comma calls for a value. On the object,
  // next_element simply steps from token to token, as no ']' comes.
  for (const char* text : {"[1, 2", "{\"a\" 1}", "[\"abc", "[1,]"}) {
    Cursor cursor;
    EXPECT_THROW(
        {
          open_cursor(cursor, text, 0);
          while (next_element(cursor)) skip_value(cursor);
        },
        base::Failure)
        << text;
  }
}

}  // namespace
}  // namespace vestrimo::json
