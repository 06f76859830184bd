// The printed JSON form, the one form in which the client writes JSON: one
// ASCII line, ", " and ": " between members and elements, shortest
// round-trip doubles, \uXXXX escapes for everything outside U+0020..U+007E
// but the short ones. It prints a value tree, or a checked text straight
// from its bytes, the same as reading that text and printing its tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/output_buffer.h"
#include "json/check.h"
#include "json/value.h"

namespace vestrimo::json {

// The printed form of `value`, without a line end.
std::string to_printed(const Json& value);

// Writes the printed form of `value` and one line feed to `out`.
void write_json(const Json& value, base::OutputBuffer& out);

// Appends the printed form of the value that starts at byte `at` of the
// checked text (the whole value, from `checked.members`' spans or 0),
// without a line end. Runs of the text that print as they stand go to the
// output as they are; an object that repeats a member name is printed from
// its value tree, so the output is what reading and printing would give.
void print_checked(const Checked& checked, std::size_t at, base::OutputBuffer& out);

// Writes the printed form of the whole checked text and one line feed.
void write_checked(const Checked& checked, base::OutputBuffer& out);

// The "text form" in which messages show a value: a text as itself, any
// other value in the printed form.
std::string text_form(const Json& value);

// A double as the shortest digit string that reads back as the same double:
// positional for exponents -4..15 (with ".0" when no fraction remains),
// otherwise d.ddde+XX; NaN, Infinity, -Infinity. Appended to `out`.
void append_double(double value, std::string& out);

}  // namespace vestrimo::json
