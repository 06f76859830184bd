/*
 * Checks label lookup, upper-casing and the combination of name lists against tables of literal
 * inputs and expected results. Small helpers build the JSON lists of codes and texts. Where a loop
 * compares values, it adds the input to the failure message, to tell which row broke.
 */
#include "server/labels.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::server {
namespace {

using json::Json;

// Made with json_integer, as expand_labels makes its own members, so that expected and actual
// codes compare as the same kind of number.
json::Json code(int n) {
  return json::json_integer(n);
}

std::vector<json::Json> codes(std::initializer_list<int> list) {
  std::vector<json::Json> out;
  for (int n : list) out.push_back(code(n));
  return out;
}

std::vector<json::Json> texts(std::initializer_list<const char*> list) {
  std::vector<json::Json> out;
  for (const char* s : list) out.emplace_back(s);
  return out;
}

// Names are matched whole, without trimming, so a blank before or after one makes it unknown. BAD
// and "^ERROR" are in the table but carry no single code, and give the same empty result as an
// unknown name such as INFO.
TEST(ResolveLabel, GivesOneCodeOnlyForSingleLabels) {
  struct Case {
    const char* name;
    std::optional<int> code;
  } cases[] = {
      {"neutral", 1},
      {"NEUTRAL", 1},
      {"Warning", 2},
      {"error", 3},
      {"CRITICAL", 4},
      {"BAD", std::nullopt},
      {"^ERROR", std::nullopt},
      {"", std::nullopt},
      {"NEUTRAL ", std::nullopt},
      {" error", std::nullopt},
      {"INFO", std::nullopt},
      {"errör", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_label(c.name), c.code) << '"' << c.name << '"';
}

TEST(ExpandLabel, KeepsTheFourKindsApart) {
  using K = SelectionKind;
  struct Case {
    const char* name;
    // Equality covers the kind as well as the codes and their order. A want of {} is the default
    // selection, kNoValue without codes; "^^ERROR" gets it because the table holds names behind
    // one "^" only.
    LabelSelection want;
  } cases[] = {
      {"warning", {K::kOneCode, {2}}},
      {"ERROR", {K::kOneCode, {3}}},
      {"critical", {K::kOneCode, {4}}},
      {"Neutral", {K::kCodeList, {0, 1}}},
      {"bad", {K::kCodeList, {2, 3, 4}}},
      {"^error", {K::kNegationSet, {0, 1, 2, 4}}},
      {"^neutral", {K::kNegationSet, {2, 3, 4}}},
      {"^Bad", {K::kNegationSet, {0, 1}}},
      {"^warning", {K::kNegationSet, {0, 1, 3, 4}}},
      {"^CRITICAL", {K::kNegationSet, {0, 1, 2, 3}}},
      {"INFO", {}},
      {"^INFO", {}},
      {"^", {}},
      {"^^ERROR", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_label(c.name), c.want) << '"' << c.name << '"';
}

TEST(UpperLabel, MapsEachCodePointToItsUpperCase) {
  EXPECT_EQ(upper_label("error"), "ERROR");
  EXPECT_EQ(upper_label("^é"), "^É");
  // Dotless ı upper-cases to I, so this spells a label name.
  EXPECT_EQ(resolve_label("crıtıcal"), 4);
  // The literal is split after \xff because a hex escape runs on through every hex digit, and "b"
  // is one. The byte 0xFF is never valid UTF-8, so it must stay while the letters around it are
  // still mapped.
  EXPECT_EQ(upper_label(std::string("a\xff"
                                    "b")),
            std::string("A\xff"
                        "B"));
}

// The rows pin down that codes come out ascending whatever the input order, that repeated names
// add nothing, that several unknown names yield a single null at the end, and that a negation
// drops this null.
TEST(ExpandLabels, CombinesNamesAsListed) {
  const json::Json null;
  struct Case {
    std::vector<json::Json> names;
    std::vector<json::Json> want;
  } cases[] = {
      {{}, {}},
      {texts({"bad"}), codes({2, 3, 4})},
      {texts({"CRITICAL", "error", "ERROR"}), codes({3, 4})},
      {texts({"NEUTRAL", "BAD"}), codes({0, 1, 2, 3, 4})},
      {texts({"^ERROR"}), codes({0, 1, 2, 4})},
      {texts({"^WARNING", "^ERROR"}), codes({0, 1, 4})},
      {texts({"^NEUTRAL", "^BAD"}), {}},
      {texts({"ERROR", "^WARNING"}), codes({0, 1, 3, 4})},
      {texts({"^WARNING", "ERROR", "INFO"}), codes({0, 1, 3, 4})},
      {texts({"INFO"}), {null}},
      {texts({"ERROR", "INFO", "DEBUG"}), {code(3), null}},
      {texts({"INFO", "ERROR"}), {code(3), null}},
      {texts({"ERROR", ""}), {code(3), null}},
      {texts({"critical", " warning"}), {code(4), null}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const json::Json& n : c.names) shown += n.as_string() + "|";
    EXPECT_EQ(expand_labels(c.names), c.want) << shown;
  }
}

// One faulty member is enough to refuse a list, even after valid ones. A lone "^" counts as a
// negation of an unknown name, so it throws where a plain unknown name would give null.
TEST(ExpandLabels, RefusesUnknownNegationsAndNonTexts) {
  const std::vector<json::Json> cases[] = {
      texts({"^INFO"}),
      texts({"ERROR", "^"}),
      texts({"^ERROR", "^INFO"}),
      {json::Json("ERROR"), code(3)},
      {json::Json(nullptr)},
      {json::Json(true)},
      {json::Json(json::JsonArray{json::Json("ERROR")})},
  };
  for (const auto& names : cases) EXPECT_THROW(expand_labels(names), base::Failure);
}

}  // namespace
}  // namespace vestrimo::server
