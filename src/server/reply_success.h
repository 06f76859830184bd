// Whether a server reply reports success, and what it says went wrong when
// it does not. Only the "success" member decides; HTTP statuses never do.
#pragma once

#include <string>

#include "json/value.h"

namespace vestrimo::server {

// The rule by which a reply's "success" member counts: false for null,
// false, zero (an integer 0, a double 0.0 or -0.0), "", [] and {}; true for
// every other value, NaN included.
bool truthy(const json::Json& value);

// True when the reply object's "success" member is present and truthy.
bool reports_success(const json::JsonObject& reply);

// The requests whose replies say whether they succeeded, each with its own
// number in the message for a reply that gives no reason.
enum class CheckedRequest { kDigests = 1, kTokenize = 2, kQuery = 3 };

// The reason a reply that does not report success gives: its "error" member
// in text form, or "No error message given [<number>]" when it has none, so
// that a message without the server's reason still tells which request it
// came from.
std::string reported_error(const json::JsonObject& reply, CheckedRequest request);

}  // namespace vestrimo::server
