// The JSON value that the whole client passes around: exact integers of any
// size, doubles, texts, arrays and objects that keep their member order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vestrimo::json {

struct Json;
struct JsonMember;

// An integer of any size, held as its canonical decimal text: an optional
// "-", then digits without leading zeros ("0", "-17", "123456789012345678901").
struct JsonInteger {
  std::string digits;
  bool operator==(const JsonInteger&) const = default;
};

using JsonArray = std::vector<Json>;
// Members in insertion or parse order; names are unique (see set()).
using JsonObject = std::vector<JsonMember>;

// Texts are UTF-8. A lone surrogate from a \u escape is kept as its
// three-byte generalised UTF-8 form (ED A0..BF xx) so it prints back as the
// same escape.
struct Json {
  std::variant<std::nullptr_t, bool, JsonInteger, double, std::string, JsonArray, JsonObject> value;

  // The constructors are defined below JsonMember: some compilers need every
  // alternative complete where the variant is constructed.
  Json() = default;
  Json(std::nullptr_t);
  Json(bool b);
  Json(JsonInteger i);
  Json(double d);
  Json(std::string s);
  Json(const char* s);
  Json(JsonArray a);
  Json(JsonObject o);

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
  bool is_bool() const { return std::holds_alternative<bool>(value); }
  bool is_integer() const { return std::holds_alternative<JsonInteger>(value); }
  bool is_double() const { return std::holds_alternative<double>(value); }
  bool is_number() const { return is_integer() || is_double(); }
  bool is_string() const { return std::holds_alternative<std::string>(value); }
  bool is_array() const { return std::holds_alternative<JsonArray>(value); }
  bool is_object() const { return std::holds_alternative<JsonObject>(value); }

  // Accessors for a value whose kind the caller has checked.
  bool as_bool() const { return std::get<bool>(value); }
  const JsonInteger& as_integer() const { return std::get<JsonInteger>(value); }
  double as_double() const { return std::get<double>(value); }
  const std::string& as_string() const { return std::get<std::string>(value); }
  std::string& as_string() { return std::get<std::string>(value); }
  const JsonArray& as_array() const { return std::get<JsonArray>(value); }
  JsonArray& as_array() { return std::get<JsonArray>(value); }
  const JsonObject& as_object() const { return std::get<JsonObject>(value); }
  JsonObject& as_object() { return std::get<JsonObject>(value); }

  bool operator==(const Json&) const = default;
};

struct JsonMember {
  std::string name;
  Json value;
  bool operator==(const JsonMember&) const = default;
};

inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool b) : value(b) {}
inline Json::Json(JsonInteger i) : value(std::move(i)) {}
inline Json::Json(double d) : value(d) {}
inline Json::Json(std::string s) : value(std::move(s)) {}
inline Json::Json(const char* s) : value(std::string(s)) {}
inline Json::Json(JsonArray a) : value(std::move(a)) {}
inline Json::Json(JsonObject o) : value(std::move(o)) {}

// An integer value from a machine integer.
Json json_integer(long long n);

// The member called `name`, or nullptr.
const Json* find(const JsonObject& object, std::string_view name);
Json* find(JsonObject& object, std::string_view name);

// Sets member `name`: a member that exists keeps its place and takes the new
// value; a new one is appended at the end.
void set(JsonObject& object, std::string_view name, Json value);

// Removes member `name` and returns its value, or nothing when it is absent.
std::optional<Json> take(JsonObject& object, std::string_view name);

// The integer as a machine integer, or nothing when it does not fit.
std::optional<long long> to_long(const JsonInteger& integer);

// How messages name the kind of `value`: "null", "a boolean", "a number",
// "a text", "an array" or "an object".
const char* kind_name(const Json& value);

}  // namespace vestrimo::json
