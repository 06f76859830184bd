// The wizard: the document's "report" to the report operation, the rest to
// filters, one combined result printed.
#pragma once

#include "server/exchange.h"
#include "json/value.h"

namespace vestrimo::server {

// Takes "report" out of `json`, makes at most two requests and prints
// {"report": ..., "filters": ...} once.
void run_wizard(const Context& context, json::Json& json);

}  // namespace vestrimo::server
