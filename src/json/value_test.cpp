#include "json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/failure.h"
#include "json/lexer.h"

namespace vestrimo::json {
namespace {

TEST(JsonObjectTest, SetReplacesInPlaceAndAppendsNewNames) {
  JsonObject object{{"z", 1.0}, {"label", "error"}, {"a", 2.0}};
  set(object, "label", json_integer(3));
  set(object, "new", nullptr);
  ASSERT_EQ(object.size(), 4u);
  EXPECT_EQ(object[0].name, "z");
  EXPECT_EQ(object[1].name, "label");
  EXPECT_EQ(object[1].value, json_integer(3));
  EXPECT_EQ(object[2].name, "a");
  EXPECT_EQ(object[3].name, "new");
  EXPECT_TRUE(object[3].value.is_null());
}

TEST(JsonObjectTest, FindAndTake) {
  JsonObject object{{"a", 1.0}, {"_meta", JsonObject{{"auth", "k"}}}, {"b", true}};
  ASSERT_NE(find(object, "_meta"), nullptr);
  EXPECT_EQ(find(object, "missing"), nullptr);

  std::optional<Json> meta = take(object, "_meta");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(*meta, Json(JsonObject{{"auth", "k"}}));
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object[0].name, "a");
  EXPECT_EQ(object[1].name, "b");
  EXPECT_FALSE(take(object, "_meta").has_value());

  find(object, "b")->value = false;
  EXPECT_EQ(object[1].value, Json(false));
}

TEST(JsonTruthyTest, SuccessRule) {
  struct Case {
    Json value;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, false},
      {false, false},
      {true, true},
      {json_integer(0), false},
      {json_integer(-1), true},
      {JsonInteger{"100000000000000000000000"}, true},
      {0.0, false},
      {-0.0, false},
      {0.5, true},
      {std::numeric_limits<double>::quiet_NaN(), true},
      {"", false},
      {"false", true},
      {JsonArray{}, false},
      {JsonArray{nullptr}, true},
      {JsonObject{}, false},
      {JsonObject{{"a", nullptr}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truthy(c.value), c.expected) << "index " << c.value.value.index();
  }
}

TEST(JsonNumberTest, ToLongKeepsOnlyWhatFits) {
  EXPECT_EQ(to_long(JsonInteger{"0"}), 0);
  EXPECT_EQ(to_long(JsonInteger{"-17"}), -17);
  EXPECT_EQ(to_long(JsonInteger{"9223372036854775807"}), std::numeric_limits<long long>::max());
  EXPECT_EQ(to_long(JsonInteger{"-9223372036854775808"}), std::numeric_limits<long long>::min());
  EXPECT_FALSE(to_long(JsonInteger{"9223372036854775808"}).has_value());
  EXPECT_FALSE(to_long(JsonInteger{"-9223372036854775809"}).has_value());
  EXPECT_EQ(json_integer(-42).as_integer().digits, "-42");
}

TEST(JsonNumberTest, DoubleOfANumberText) {
  EXPECT_EQ(double_value("1700000000"), 1700000000.0);
  EXPECT_EQ(double_value("1.25"), 1.25);
  EXPECT_EQ(double_value("123456789012345678901234567890"), 1.2345678901234568e29);
  std::string huge(400, '9');
  EXPECT_EQ(double_value(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(double_value("-" + huge), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(double_value("1e-400"), 0.0);
  EXPECT_TRUE(std::signbit(double_value("-1e-400")));
}

TEST(JsonTextFormTest, TextAsItselfOtherValuesPrinted) {
  EXPECT_EQ(text_form(Json("No error \"x\" é")), "No error \"x\" é");
  EXPECT_EQ(text_form(Json(nullptr)), "null");
  EXPECT_EQ(text_form(Json(1e2)), "100.0");
  EXPECT_EQ(text_form(Json(JsonObject{{"a", JsonArray{"é", json_integer(1)}}})), "{\"a\": [\"\\u00e9\", 1]}");
}

}  // namespace
}  // namespace vestrimo::json
