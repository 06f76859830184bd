// The syslog output form: one plain line per entry.
#pragma once

#include "cli/options.h"
#include "server/json.h"

namespace vestrimo::present {

// Prints each entry as "<local time><offset now> host proc[pid]: text".
void print_syslog(const server::JsonArray& entries, const cli::Options& args);

}  // namespace vestrimo::present
