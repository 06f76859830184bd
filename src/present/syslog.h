// The syslog output form: one plain line per entry.
#pragma once

#include <string_view>
#include <vector>

#include "base/options.h"
#include "server/json.h"

namespace vestrimo::present {

// Prints each entry as "<local time><offset now> host proc[pid]: text".
void print_syslog(const server::JsonArray& entries, const base::Options& args);

// The same for entries given as their JSON texts (checked JSON in which no
// object repeats a name), read and printed one at a time.
void print_syslog(const std::vector<std::string_view>& entry_texts, const base::Options& args);

}  // namespace vestrimo::present
