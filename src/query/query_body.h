// The query body: the time range and the filters of the command line, laid
// over the input document under --web.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/options.h"
#include "json/value.h"

namespace vestrimo::query {

// The "labels" member for a --labels value: one name gives a bare code, an
// array in table order ([0, 1], [2, 3, 4]), the ascending codes of a negation,
// or null for a name the table lacks; several names give expand_labels of
// them, always an array.
json::Json label_filter(std::string_view value);

// Sets "start" and "stop": "begin" and "now" with --all; otherwise, without
// --web, to_ts of --begin and --end when they have a value and to_ts gives
// one. Under --web without --all the body's own bounds stay as they are.
void set_time_range(json::JsonObject& body, const base::Options& args);

// Sets, in this order and each replacing a member of the same name: "ids",
// "pids", "search", "hosts", "procs", "labels" from the options that have a
// value, "relabel" null, "page" and "count" when both have a value, "state".
void add_filters(json::JsonObject& body, const base::Options& args);

}  // namespace vestrimo::query
