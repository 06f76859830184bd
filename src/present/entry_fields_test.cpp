/*
 * Holds the entry reader against the JSON value tree and against fixed messages. describe() and
 * describe_tree() put a member from either side into the same words, so one comparison covers kind
 * and value. read_entry() wraps a single object in an array and reads it through the same calls as
 * the printers. The remaining tests cover the choice of fields, the walk over several entries and
 * the failures.
 */
#include "present/entry_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "json/check.h"
#include "json/printer.h"
#include "json/reader.h"

namespace vestrimo::present {
namespace {

using Kind = EntryMember::Kind;

// What a member holds, as the printers see it.
std::string describe(const EntryMember& member) {
  switch (member.kind) {
    case Kind::kMissing:
      return "missing";
    case Kind::kNull:
      return "null";
    case Kind::kText:
      return "text " + std::string(member.text);
    case Kind::kInteger:
      return "integer " + std::string(member.text);
    case Kind::kDouble:
      // NaN is named by hand because its printed sign can vary. std::to_string gives six decimals,
      // so 1.5 reads "double 1.500000", and -0.0 keeps its minus sign.
      return std::isnan(member.number) ? "double nan" : "double " + std::to_string(member.number);
    case Kind::kOther:
      return "other " + text_form(member);
  }
  return "";
}

// Reads the one entry `text` (a JSON object) as the printers do, from a
// checked reply that holds it; the reply lives as long as the test.
void read_entry(std::string_view text, Entry& entry, FieldSet wanted = kAllFields) {
  // Members point into the text and its Checked, so each pair sits in its own allocation: when the
  // vector grows only the pointers move, and earlier entries stay valid.
  static std::vector<std::unique_ptr<std::pair<std::string, json::Checked>>> replies;
  replies.push_back(std::make_unique<std::pair<std::string, json::Checked>>("[" + std::string(text) + "]",
                                                                            json::Checked{}));
  auto& [array, checked] = *replies.back();
  json::Fault fault;
  ASSERT_TRUE(json::check_text(array, checked, fault)) << array;
  static std::vector<std::unique_ptr<EntryList>> lists;
  // Position 0 is the bracket that was put in front of the object.
  lists.push_back(std::make_unique<EntryList>(EntryList{&checked, 0}));
  EntryReader reader = read_entries(*lists.back());
  ASSERT_TRUE(read_next(reader, entry, wanted)) << text;
}

// What the value tree holds for a member, described as describe() does: the
// reader's own reading, against which the entry's is held.
std::string describe_tree(const json::Json* value) {
  // find() returns nullptr for an absent name, which matches the kind kMissing.
  if (!value) return "missing";
  if (value->is_null()) return "null";
  if (value->is_string()) return "text " + value->as_string();
  if (value->is_integer()) return "integer " + value->as_integer().digits;
  if (value->is_double())
    return std::isnan(value->as_double()) ? "double nan" : "double " + std::to_string(value->as_double());
  return "other " + json::text_form(*value);
}

// An entry read where it stands gives the members, each with its text
// form, that its value tree holds (repeated names: the last value).
TEST(EntryFields, MembersAreThoseOfTheValueTree) {
  const char* entries[] = {
      (R"({"label":"ERROR","relabel":null,"kind":"k","ts":1700000000,"host":"node7","proc":"sshd","pid":42,)"
       R"("text":"disk full","count":3})"),
      R"({"\u0074s":1.5, "te\u0078t":"caf\u00e9 \"q\" \\ \/ \ud83d\ude00", "pid":-0, "count":-7})",
      R"({"ts":1e3,"host":{"a":[1, 2.50]},"proc":true,"pid":"12","label":["x"],"count":12345678901234567890})",
      R"({"ts":NaN,"relabel":-Infinity,"kind":Infinity,"host":false})",
      R"( { "ts" : -0.0 , "other" : {"ts": 5}, "text" : "" } )",
      R"({"host": "first", "ts": 1, "host": {"b": 1, "b": 2}, "ts": 2})",
      R"({})",
  };
  for (const char* text : entries) {
    const json::Json tree = json::read_json_or_fail(text, "test");
    // A fresh entry for each text, so nothing left from the previous one can hide a member that
    // was not read.
    Entry entry;
    read_entry(text, entry);
    // Going through all fields also checks that those absent from the text are reported missing.
    for (size_t f = 0; f < kFieldCount; ++f) {
      const json::Json* value = json::find(tree.as_object(), field_name(static_cast<Field>(f)));
      const EntryMember& member = entry.members[f];
      EXPECT_EQ(describe(member), describe_tree(value)) << text << " " << field_name(static_cast<Field>(f));
      // An absent member has no value in the tree whose text form could be compared.
      if (value) {
        EXPECT_EQ(text_form(member), json::text_form(*value)) << text;
      }
    }
  }
}

TEST(EntryFields, OnlyTheWantedMembersAreRead) {
  Entry entry;
  read_entry(R"({"ts":1,"host":"h","text":"t"})", entry, field_bit(Field::kHost));
  EXPECT_EQ(describe(entry[Field::kHost]), "text h");
  // "ts" and "text" do stand in the object; they are missing only because their bits were not
  // asked for.
  EXPECT_EQ(entry[Field::kTs].kind, Kind::kMissing);
  EXPECT_EQ(entry[Field::kText].kind, Kind::kMissing);
}

TEST(EntryFields, ReaderWalksTheArrayText) {
  const auto hosts_of = [](const std::string& text) {
    json::Checked checked;
    json::Fault fault;
    EXPECT_TRUE(json::check_text(text, checked, fault)) << text;
    const EntryList list{&checked, 0};
    EntryReader reader = read_entries(list);
    Entry entry;
    // Strings rather than views, as the next read_next may replace the entry's texts and `checked`
    // ends with the lambda.
    std::vector<std::string> hosts;
    while (read_next(reader, entry)) hosts.emplace_back(text_member(entry, Field::kHost));
    return hosts;
  };
  // The text starts with a space, so position 0 need not be the bracket itself: the cursor finds
  // the first token. The nested "x" value shows that skipping ends at the right bracket.
  EXPECT_EQ(hosts_of(" [ {\"host\":\"a\"} ,\n\t{\"host\":\"b\",\"x\":[{},[]]},{\"host\":\"c\"} ] "),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(hosts_of("[]").empty());
  try {
    // The first entry is read without complaint; the failure comes only when the turn of the 7
    // comes.
    hosts_of(R"([{"host":"a"}, 7])");
    ADD_FAILURE() << "no failure";
  } catch (const base::Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "query entry is not an object: 7");
  }
}

TEST(EntryFields, MembersThatAreMissingOrOfTheWrongKind) {
  Entry entry;
  // 1.0 is a whole number but a Double token, so it is refused as a pid and quoted as it was
  // written.
  read_entry(R"({"proc":5,"pid":1.0,"ts":null})", entry);
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {"missing text", [&] { text_member(entry, Field::kText); }, "query entry has no \"text\""},
      {"number as text", [&] { text_member(entry, Field::kProc); }, "query entry's \"proc\" is not text: 5"},
      {"pid not integer", [&] { pid_digits(entry); }, "query entry's \"pid\" is not an integer: 1.0"},
  };
  for (const Case& c : cases) {
    try {
      c.read();
      // Reached only if the call did not throw; without it a missing failure would pass unnoticed.
      ADD_FAILURE() << c.what;
    } catch (const base::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message) << c.what;
    }
  }
  // Null counts as present for "ts", so ts_member returns it instead of failing.
  EXPECT_EQ(ts_member(entry).kind, Kind::kNull);
  Entry none;
  read_entry("{}", none);
  // A missing pid is no failure, unlike the 1.0 above: it reads as "0".
  EXPECT_EQ(pid_digits(none), "0");
}

}  // namespace
}  // namespace vestrimo::present
