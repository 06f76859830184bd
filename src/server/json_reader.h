// The JSON reader: standard JSON plus NaN, Infinity and -Infinity, exact
// integers, duplicate names (last value, first position), lone surrogates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/json.h"

namespace vestrimo::server {

// Why and where the reader refused a text. `offset` counts characters (code
// points), not bytes, from zero; `line` and `column` count from one.
struct JsonFault {
  std::string name;  // e.g. "Expecting value", "Extra data"
  bool has_position = true;
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t offset = 0;
};

// "<name>: line L column C (char O)", or the name alone without a position.
std::string describe(const JsonFault& fault);

// Reads `text` as one JSON value. Returns false and fills `fault` when the
// text is not JSON (nesting deeper than the reader supports included).
bool read_json(std::string_view text, Json& out, JsonFault& fault);

// Reads `text` as JSON or ends the run as an unexpected failure whose message
// starts with `what` (for example "reply from .../api/query").
Json read_json_or_fail(std::string_view text, std::string_view what);

}  // namespace vestrimo::server
