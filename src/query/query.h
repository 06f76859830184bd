// The event query (the default command) and the first-event lookup.
#pragma once

#include <functional>

#include "base/options.h"
#include "base/output_buffer.h"
#include "json/value.h"
#include "server/exchange.h"

namespace vestrimo::query {

// Builds the query body from `json` (the input document under --web, else an
// empty object) and the options, posts it and prints the result in the chosen
// form. `remove_cert` removes the temporary certificate file (a no-op when
// there is none); it is called where the run's paths say.
void run_query(const base::Options& args, json::Json json, const server::Context& context,
               const std::function<void()>& remove_cert, base::OutputBuffer& out);

// Posts {"labels": expand_labels([--first])} to first and prints the reply
// (read as JSON whatever its type) in the printed JSON form.
void get_first_ts(const base::Options& args, const server::Context& context, base::OutputBuffer& out);

}  // namespace vestrimo::query
