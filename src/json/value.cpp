// Helpers on the JSON value: member lookup and replacement that keep member
// order, the "success" rule, conversions of numbers, and how messages name
// and show a value.
#include "json/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "base/failure.h"
#include "json/printer.h"

namespace vestrimo::json {

Json json_integer(long long n) {
  return JsonInteger{std::to_string(n)};
}

const Json* find(const JsonObject& object, std::string_view name) {
  for (const JsonMember& member : object) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

Json* find(JsonObject& object, std::string_view name) {
  return const_cast<Json*>(find(std::as_const(object), name));
}

void set(JsonObject& object, std::string_view name, Json value) {
  if (Json* existing = find(object, name)) {
    *existing = std::move(value);
  } else {
    object.push_back({std::string(name), std::move(value)});
  }
}

std::optional<Json> take(JsonObject& object, std::string_view name) {
  const auto it =
      std::find_if(object.begin(), object.end(), [&](const JsonMember& m) { return m.name == name; });
  if (it == object.end()) return std::nullopt;
  Json value = std::move(it->value);
  object.erase(it);
  return value;
}

bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_bool()) return value.as_bool();
  if (value.is_integer()) return value.as_integer().digits != "0";
  if (value.is_double()) return value.as_double() != 0.0;  // NaN counts as true
  if (value.is_string()) return !value.as_string().empty();
  if (value.is_array()) return !value.as_array().empty();
  return !value.as_object().empty();
}

std::optional<long long> to_long(const JsonInteger& integer) {
  const std::string& digits = integer.digits;
  long long result = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return result;
}

const char* kind_name(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_bool()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a text";
  if (value.is_array()) return "an array";
  return "an object";
}

std::string text_form(const Json& value) {
  if (value.is_string()) return value.as_string();
  return to_printed(value);
}

}  // namespace vestrimo::json
