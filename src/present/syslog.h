// The syslog output form: one plain line per entry.
#pragma once

#include <string_view>

#include "base/options.h"
#include "json/value.h"

namespace vestrimo::present {

// Prints each entry as "<local time><offset now> host proc[pid]: text".
void print_syslog(const json::JsonArray& entries, const base::Options& args);

// The same for entries given as the JSON text of their array (checked JSON
// in which no object repeats a name), read and printed one at a time.
void print_syslog(std::string_view entries_text, const base::Options& args);

}  // namespace vestrimo::present
