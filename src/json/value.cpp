// Helpers on the JSON value: member lookup and replacement that keep member
// order, conversions of numbers, and how messages name a value.
#include "json/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "base/failure.h"

namespace vestrimo::json {

Json json_integer(long long n) {
  // std::to_string writes no "+" and no leading zeros, which is the canonical form that comparing
  // digits relies on.
  return JsonInteger{std::to_string(n)};
}

const Json* find(const JsonObject& object, std::string_view name) {
  for (const JsonMember& member : object) {
    // The pointer leads into the vector, so adding or removing members can invalidate it.
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

Json* find(JsonObject& object, std::string_view name) {
  // std::as_const picks the const overload; without it this function would call itself without
  // end.
  return const_cast<Json*>(find(std::as_const(object), name));
}

void set(JsonObject& object, std::string_view name, Json value) {
  if (Json* existing = find(object, name)) {
    *existing = std::move(value);
  } else {
    // Appending only after a failed lookup keeps names unique.
    object.push_back({std::string(name), std::move(value)});
  }
}

std::optional<Json> take(JsonObject& object, std::string_view name) {
  const auto it = std::find_if(object.begin(), object.end(),
                               [&](const JsonMember& member) { return member.name == name; });
  if (it == object.end()) return std::nullopt;
  // The value is moved out first, because erase overwrites or destroys the member it stood in.
  Json value = std::move(it->value);
  object.erase(it);
  return value;
}

std::optional<long long> to_long(const JsonInteger& integer) {
  const std::string& digits = integer.digits;
  long long result = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
  // from_chars stops at the first character that is no digit, so "12x" would pass as 12 without
  // the check of `end`.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return result;
}

const char* kind_name(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_bool()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a text";
  if (value.is_array()) return "an array";
  // Whatever passed the tests above is an object; a new alternative in the variant would be named
  // so too.
  return "an object";
}

}  // namespace vestrimo::json
