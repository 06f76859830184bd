// The result table in its table, text, csv, html and latex forms.
#pragma once

#include <string_view>
#include <vector>

#include "base/options.h"
#include "server/json.h"

namespace vestrimo::present {

// The names -F/--fields selects columns by, matched exactly: Label, Kind,
// Time, Host, Proc, PID, Text, R and Relabel (R and Relabel both show the
// relabel).
std::vector<std::string_view> field_names();

// Prints `entries` (query reply entries, in order) in the form args.format.
// Uses the entries up: each one is released once its row is built.
void print_table(server::JsonArray& entries, const base::Options& args);

// The same for entries given as their JSON texts (checked JSON in which no
// object repeats a name), each read when its turn comes, so that the whole
// set never stands as a value tree.
void print_table(const std::vector<std::string_view>& entry_texts, const base::Options& args);

}  // namespace vestrimo::present
