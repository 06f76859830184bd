// The printed JSON form: one ASCII line, ", " and ": " separators, shortest
// round-trip doubles, \uXXXX escapes for everything outside U+0020..U+007E.
#pragma once

#include <cstdio>
#include <string>

#include "server/json.h"

namespace vestrimo::server {

// Appends the printed form of `value` (without a line end) to `out`.
void print_json(const Json& value, std::string& out);

// The printed form of `value`, without a line end.
std::string to_printed(const Json& value);

// Writes the printed form of `value` and one line feed to `stream` through
// an output buffer (base::OutputBuffer), so that printing a large reply never
// holds its whole printed text in memory. A write that the stream refuses is
// a failure.
void write_json(const Json& value, std::FILE* stream);

// A double as the shortest digit string that reads back as the same double:
// positional for exponents -4..15 (with ".0" when no fraction remains),
// otherwise d.ddde+XX; NaN, Infinity, -Infinity. Shared with the tokenizer
// probe, which writes floats the same way.
std::string format_double(double value);

}  // namespace vestrimo::server
