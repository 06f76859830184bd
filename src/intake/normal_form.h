// The normal form of a syslog line and its digest, as the server compares
// them ("when host proc[pid]: text").
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::intake {

// The normal form of `line` (without its line feed). A line of the wrong
// shape is an unexpected failure.
std::string normal_form(std::string_view line);

// Appends the normal form of `line` to `out`; the import reuses one buffer
// for every line instead of allocating a new text per line.
void append_normal_form(std::string_view line, std::string& out);

}  // namespace vestrimo::intake
