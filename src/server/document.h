// The input document of the bridge commands: read from standard input,
// reported when it is not JSON, its _meta taken out, label names made codes.
#pragma once

#include <string>

#include "base/options.h"
#include "json/value.h"

namespace vestrimo::server {

// The whole of standard input as UTF-8 with every LF removed.
std::string read_stdin();

struct Document {
  json::Json json;  // the normalised document without _meta (an object)
  json::Json meta;  // the _meta object, or an empty object
};

// Parses `raw`; on a text that is not JSON ends the run through quit() with
// the parse error report. Then takes out _meta and normalises label names.
Document parse_document(const std::string& raw, const base::Options& args);

// `raw` with the value of every "auth" member replaced by "[redacted]" (a
// string's content) or [redacted] (any other value but null, up to the next
// ',' or '}'), for the debug copy of a document that is not JSON.
std::string redact_credentials(const std::string& raw);

}  // namespace vestrimo::server
