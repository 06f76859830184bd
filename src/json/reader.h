// The value-tree reader: a JSON text into a Json value, by the lexer's
// grammar, a repeated member name keeping its first place and taking its
// last value.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/lexer.h"
#include "json/value.h"

namespace vestrimo::json {

// Reads `text` as one JSON value. Returns false and fills `fault` when the
// text is not JSON (nesting deeper than kMaxDepth included).
bool read_json(std::string_view text, Json& out, Fault& fault);

// Reads `text` as JSON or ends the run as an unexpected failure whose
// message starts with `what` (for example "reply from .../api/query").
Json read_json_or_fail(std::string_view text, std::string_view what);

// Reads the one value that starts at byte `at` of `text` (a text the lexer
// accepts). Sets `end` to the byte after the value.
Json read_value_at(std::string_view text, std::size_t at, std::size_t& end);

}  // namespace vestrimo::json
