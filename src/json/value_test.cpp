/*
 * Pins down the object helpers and the integer conversions. The object tests build small member
 * lists and check positions as well as values, since member order is part of what set() and take()
 * keep.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/failure.h"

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
  // A second take finds nothing, so the first one did remove the member.
  EXPECT_FALSE(take(object, "_meta").has_value());

  // "b" has moved from index 2 to 1, and writing through the found pointer changes the object
  // itself.
  find(object, "b")->value = false;
  EXPECT_EQ(object[1].value, Json(false));
}

TEST(JsonNumberTest, ToLongKeepsOnlyWhatFits) {
  EXPECT_EQ(to_long(JsonInteger{"0"}), 0);
  EXPECT_EQ(to_long(JsonInteger{"-17"}), -17);
  // The two limits of a 64-bit long long still convert; one step beyond either gives nothing.
  EXPECT_EQ(to_long(JsonInteger{"9223372036854775807"}), std::numeric_limits<long long>::max());
  EXPECT_EQ(to_long(JsonInteger{"-9223372036854775808"}), std::numeric_limits<long long>::min());
  EXPECT_FALSE(to_long(JsonInteger{"9223372036854775808"}).has_value());
  EXPECT_FALSE(to_long(JsonInteger{"-9223372036854775809"}).has_value());
  EXPECT_EQ(json_integer(-42).as_integer().digits, "-42");
}

}  // namespace
}  // namespace vestrimo::json
