#include "server/reply_success.h"

#include "json/printer.h"

namespace vestrimo::server {

bool truthy(const json::Json& value) {
  if (value.is_null()) return false;
  if (value.is_bool()) return value.as_bool();
  if (value.is_integer()) return value.as_integer().digits != "0";
  if (value.is_double()) return value.as_double() != 0.0;  // NaN counts as true
  if (value.is_string()) return !value.as_string().empty();
  if (value.is_array()) return !value.as_array().empty();
  return !value.as_object().empty();
}

bool reports_success(const json::JsonObject& reply) {
  const json::Json* success = find(reply, "success");
  return success != nullptr && truthy(*success);
}

std::string reported_error(const json::JsonObject& reply, CheckedRequest request) {
  const json::Json* error = find(reply, "error");
  if (error != nullptr) return json::text_form(*error);
  return "No error message given [" + std::to_string(static_cast<int>(request)) + "]";
}

}  // namespace vestrimo::server
