// The wizard: the document's "report" to the report operation, the rest to
// filters, one combined result printed.
#pragma once

#include "base/output_buffer.h"
#include "json/value.h"
#include "server/fetch.h"

namespace vestrimo::server {

// Takes "report" out of `json`, makes at most two requests and prints
// {"report": ..., "filters": ...} once to `out`.
void run_wizard(const Context& context, json::Json& json, base::OutputBuffer& out);

}  // namespace vestrimo::server
