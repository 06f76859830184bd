#include "present/entry_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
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
      return std::isnan(member.number) ? "double nan" : "double " + std::to_string(member.number);
    case Kind::kOther:
      return "other " + text_form(member);
  }
  return "";
}

// An entry read from its value tree and from its text gives the same
// members, each with the same text form.
TEST(EntryFields, TextAndTreeAgree) {
  const char* entries[] = {
      (R"({"label":"ERROR","relabel":null,"kind":"k","ts":1700000000,"host":"node7","proc":"sshd","pid":42,)"
       R"("text":"disk full","count":3})"),
      R"({"\u0074s":1.5, "te\u0078t":"caf\u00e9 \"q\" \\ \/ \ud83d\ude00", "pid":-0, "count":-7})",
      R"({"ts":1e3,"host":{"a":[1, 2.50]},"proc":true,"pid":"12","label":["x"],"count":12345678901234567890})",
      R"({"ts":NaN,"relabel":-Infinity,"kind":Infinity,"host":false})",
      R"( { "ts" : -0.0 , "other" : {"ts": 5}, "text" : "" } )",
      R"({})",
  };
  for (const char* text : entries) {
    const json::Json tree = json::read_json_or_fail(text, "test");
    Entry from_tree;
    Entry from_text;
    read_entry(tree, from_tree);
    read_entry(std::string_view(text), from_text);
    for (size_t f = 0; f < kFieldCount; ++f) {
      const EntryMember& a = from_tree.members[f];
      const EntryMember& b = from_text.members[f];
      EXPECT_EQ(describe(a), describe(b)) << text << " " << field_name(static_cast<Field>(f));
      if (a.kind != Kind::kMissing) {
        EXPECT_EQ(text_form(a), text_form(b)) << text;
      }
    }
  }
}

TEST(EntryFields, OnlyTheWantedMembersAreRead) {
  Entry entry;
  read_entry(std::string_view(R"({"ts":1,"host":"h","text":"t"})"), entry, field_bit(Field::kHost));
  EXPECT_EQ(describe(entry[Field::kHost]), "text h");
  EXPECT_EQ(entry[Field::kTs].kind, Kind::kMissing);
  EXPECT_EQ(entry[Field::kText].kind, Kind::kMissing);
}

TEST(EntryFields, ReaderWalksTheArrayText) {
  const std::string text = " [ {\"host\":\"a\"} ,\n\t{\"host\":\"b\",\"x\":[{},[]]},{\"host\":\"c\"} ] ";
  EntryList list;
  list.text = text;
  EntryReader reader = read_entries(list);
  Entry entry;
  std::vector<std::string> hosts;
  while (read_next(reader, entry)) hosts.emplace_back(text_member(entry, Field::kHost));
  EXPECT_EQ(hosts, (std::vector<std::string>{"a", "b", "c"}));

  list.text = "[]";
  reader = read_entries(list);
  EXPECT_FALSE(read_next(reader, entry));

  list.text = R"([{"host":"a"}, 7])";
  reader = read_entries(list);
  EXPECT_TRUE(read_next(reader, entry));
  try {
    read_next(reader, entry);
    ADD_FAILURE() << "no failure";
  } catch (const base::Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "query entry is not an object: 7");
  }
}

TEST(EntryFields, MembersThatAreMissingOrOfTheWrongKind) {
  Entry entry;
  read_entry(std::string_view(R"({"proc":5,"pid":1.0,"ts":null})"), entry);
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
      ADD_FAILURE() << c.what;
    } catch (const base::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message) << c.what;
    }
  }
  EXPECT_EQ(ts_member(entry).kind, Kind::kNull);
  Entry none;
  read_entry(std::string_view("{}"), none);
  EXPECT_EQ(pid_digits(none), "0");
}

}  // namespace
}  // namespace vestrimo::present
