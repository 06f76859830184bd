#include "server/reply_success.h"

namespace vestrimo::server {

bool reports_success(const json::JsonObject& reply) {
  const json::Json* success = find(reply, "success");
  return success != nullptr && truthy(*success);
}

std::string reported_error(const json::JsonObject& reply, CheckedRequest request) {
  const json::Json* error = find(reply, "error");
  if (error != nullptr) return text_form(*error);
  return "No error message given [" + std::to_string(static_cast<int>(request)) + "]";
}

}  // namespace vestrimo::server
