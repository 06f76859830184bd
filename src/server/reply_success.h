// Whether a server reply reports success, and what it says went wrong when
// it does not. Only the "success" member decides; HTTP statuses never do.
#pragma once

#include <string>

#include "json/value.h"

namespace vestrimo::server {

// True when the reply object's "success" member is present and truthy.
bool reports_success(const json::JsonObject& reply);

// The reason a reply that does not report success gives: its "error" member
// in text form, or "No error message given [<number>]" when it has none.
// Each caller has its own number, so a message without the server's reason
// still tells which request it came from.
std::string reported_error(const json::JsonObject& reply, int number);

}  // namespace vestrimo::server
