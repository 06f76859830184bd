// The result table in its table, text, csv, html and latex forms.
#pragma once

#include "cli/options.h"
#include "server/json.h"

namespace vestrimo::present {

// Prints `entries` (query reply entries, in order) in the form args.format.
// Uses the entries up: each one is released once its row is built.
void print_table(server::JsonArray& entries, const cli::Options& args);

}  // namespace vestrimo::present
