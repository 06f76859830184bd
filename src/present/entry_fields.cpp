#include "present/entry_fields.h"

#include "base/failure.h"

namespace vestrimo::present {

using server::Json;
using server::JsonObject;

const JsonObject& entry_object(const Json& entry) {
  if (!entry.is_object()) base::fail("query entry is not an object: " + server::text_form(entry));
  return entry.as_object();
}

JsonObject& entry_object(Json& entry) {
  return const_cast<JsonObject&>(entry_object(static_cast<const Json&>(entry)));
}

const std::string& text_member(const JsonObject& entry, std::string_view key) {
  const Json* value = server::find(entry, key);
  if (!value) base::fail("query entry has no \"" + std::string(key) + "\"");
  if (!value->is_string())
    base::fail("query entry's \"" + std::string(key) + "\" is not text: " + server::text_form(*value));
  return value->as_string();
}

const Json& ts_member(const JsonObject& entry) {
  const Json* ts = server::find(entry, "ts");
  if (!ts) base::fail("query entry has no \"ts\"");
  return *ts;
}

std::string pid_digits(const JsonObject& entry) {
  const Json* pid = server::find(entry, "pid");
  if (!pid || pid->is_null()) return "0";
  if (!pid->is_integer()) base::fail("query entry's \"pid\" is not an integer: " + server::text_form(*pid));
  return pid->as_integer().digits;
}

}  // namespace vestrimo::present
