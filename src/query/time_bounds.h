// The two ends of a query's time range: a keyword that the server reads, or
// whole seconds since the epoch from a local wall-clock time.
#pragma once

#include <optional>
#include <string_view>

#include "json/value.h"

namespace vestrimo::query {

// Turns a --begin/--end text into a time bound: "now", "begin" and
// "yesterday" stay texts; "YYYY-MM-DD", "YYYY-MM-DD HH:MM" and
// "YYYY-MM-DD HH:MM:SS" in the local time zone become epoch seconds (an
// integer). A text that does not begin with such a date gives nothing. A
// text that begins with a date but is not exactly one of the three forms
// (ASCII white space may follow a date alone), or names a date or time that
// does not exist, is an unexpected failure.
//
// A wall-clock time that occurs twice gives the earlier moment; one skipped
// by a clock change is read with the offset in force before the change (so
// 02:30 on a spring-forward night equals 03:30).
std::optional<json::Json> to_ts(std::string_view text);

// Epoch seconds of the local wall-clock time given as fields (month 1..12),
// resolved as to_ts() describes. The fields must form a real date and time.
long long local_to_epoch(int year, int month, int day, int hour, int minute, int second);

}  // namespace vestrimo::query
