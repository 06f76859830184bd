// The notation in which the tokenizer probe shows the server's words and
// tokens: texts quoted with ' (or " when that avoids escaping), None, True,
// False, exact integers, nested [..] and {..} with ", " and ": ".
#pragma once

#include <string>

#include "json/value.h"

namespace vestrimo::intake {

// `value` in the probe notation: a text at the top level stands for itself,
// every other value in the nested form. Non-finite doubles are written nan,
// inf and -inf.
std::string probe_notation(const json::Json& value);

// Appends the nested form of `value` to `out` (texts quoted and escaped).
void append_nested(const json::Json& value, std::string& out);

}  // namespace vestrimo::intake
