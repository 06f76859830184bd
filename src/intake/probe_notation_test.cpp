#include "intake/probe_notation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vestrimo::intake {
namespace {

using json::Json;
using json::JsonArray;
using json::JsonInteger;
using json::JsonObject;

struct Case {
  Json value;
  std::string written;
};

// Texts as the only element of an array, so that they are quoted.
Json quoted(std::string text) {
  return Json(JsonArray{Json(std::move(text))});
}

TEST(ProbeNotation, WritesScalarsAndContainers) {
  const double kInf = std::numeric_limits<double>::infinity();
  const Case kCases[] = {
      {Json("sda1"), "sda1"},  // a text at the top level stands for itself
      {Json("it's \"x\"\t\\"), "it's \"x\"\t\\"},
      {Json(nullptr), "None"},
      {Json(true), "True"},
      {Json(JsonArray{Json(nullptr), Json(true), Json(false)}), "[None, True, False]"},
      {Json(JsonArray{Json("Disk"), Json("full")}), "['Disk', 'full']"},
      {Json(JsonArray{Json("Disk"), Json("full"), Json("it's")}), "['Disk', 'full', \"it's\"]"},
      {Json(JsonArray{json::json_integer(17), json::json_integer(4), Json(2.5)}), "[17, 4, 2.5]"},
      {Json(JsonInteger{"-123456789012345678901234567890"}), "-123456789012345678901234567890"},
      {Json(JsonArray{Json(2.0), Json(100.0), Json(0.0001), Json(-0.0), Json(1e-05), Json(1e16),
                      Json(1.5e300)}),
       "[2.0, 100.0, 0.0001, -0.0, 1e-05, 1e+16, 1.5e+300]"},
      {Json(JsonArray{Json(std::nan("")), Json(kInf), Json(-kInf)}), "[nan, inf, -inf]"},
      {Json(JsonArray{}), "[]"},
      {Json(JsonObject{}), "{}"},
      {Json(JsonArray{Json(JsonArray{Json(JsonArray{})}), Json(JsonObject{})}), "[[[]], {}]"},
      {Json(JsonObject{{"a", Json(JsonArray{json::json_integer(1), Json(JsonObject{{"b", Json()}})})},
                       {"it's", Json(JsonObject{})},
                       {"n", Json(JsonArray{Json("x")})}}),
       "{'a': [1, {'b': None}], \"it's\": {}, 'n': ['x']}"},
  };
  for (const Case& c : kCases) EXPECT_EQ(probe_notation(c.value), c.written) << c.written;
}

TEST(ProbeNotation, QuotesAndEscapesTexts) {
  const Case kCases[] = {
      // Delimiters: ' by default, " for a text with ' and no ", ' with the
      // inner ' escaped when both occur.
      {quoted("plain"), "['plain']"},
      {quoted("say \"hi\""), "['say \"hi\"']"},
      {quoted("it's"), "[\"it's\"]"},
      {quoted("it's \"both\""), "['it\\'s \"both\"']"},
      {quoted("don't\\"), "[\"don't\\\\\"]"},
      {quoted("back\\slash"), "['back\\\\slash']"},
      {quoted(""), "['']"},
      // Control characters.
      {quoted("a\tb\nc\rd"), "['a\\tb\\nc\\rd']"},
      {quoted(std::string("\0\x01\x1b\x1f\x7f", 5)), "['\\x00\\x01\\x1b\\x1f\\x7f']"},
      // Non-printable characters by general category, \x up to U+00FF,
      // \u up to U+FFFF, \U beyond.
      {quoted("\u0085"), "['\\x85']"},                             // Cc
      {quoted("a\u00a0b"), "['a\\xa0b']"},                         // Zs
      {quoted("\u00ad"), "['\\xad']"},                             // Cf
      {quoted("\u2028\u2029"), "['\\u2028\\u2029']"},              // Zl, Zp
      {quoted("\u3000"), "['\\u3000']"},                           // Zs
      {quoted("\u200b\ufeff"), "['\\u200b\\ufeff']"},              // Cf
      {quoted("\ue000"), "['\\ue000']"},                           // Co
      {quoted("\u0378"), "['\\u0378']"},                           // Cn
      {quoted("\U000e0001"), "['\\U000e0001']"},                   // Cf beyond U+FFFF
      {quoted("\U0010ffff"), "['\\U0010ffff']"},                   // Cn beyond U+FFFF
      {quoted("\xED\xA0\x80\xED\xBF\xBF"), "['\\ud800\\udfff']"},  // lone surrogates: Cs
      // Printable characters stay as they are.
      {quoted(" é ß € 日本 \U0001d400 \U0001f600"), "[' é ß € 日本 \U0001d400 \U0001f600']"},
      // Member names are quoted texts too.
      {Json(JsonObject{{"t\tab", Json("x\x7f")}}), "{'t\\tab': 'x\\x7f'}"},
  };
  for (const Case& c : kCases) EXPECT_EQ(probe_notation(c.value), c.written) << c.written;
}

TEST(ProbeNotation, ABareTextStaysUtf8) {
  // A lone surrogate cannot be written as UTF-8; it shows as U+FFFD.
  EXPECT_EQ(probe_notation(Json("a\xED\xA0\x80z")), "a\uFFFDz");
}

}  // namespace
}  // namespace vestrimo::intake
