// The stand-in's scripted mode: answers each API path with replies taken in
// turn from a script, and logs every request it receives, so that end-to-end
// tests can state what the server says and check what the client sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "standin/https_server.h"

namespace vestrimo::standin {

// The replies for one API path (the part after "/api/"), used in turn; the
// last one repeats once the others are used up.
struct ScriptEntry {
  std::string path;
  std::vector<HttpReply> replies;
  std::size_t used = 0;
};

using Script = std::vector<ScriptEntry>;

// Builds a script from its JSON form: an object mapping each API path to an
// array of replies (a single reply object is taken as an array of one). A
// reply is {"status": 200, "content_type": "application/json" or null for no
// header, "body": text | "body_base64": text | "body_file": path},
// {"drop": true}, or {"raw": text} (those bytes sent as they are, status line
// and headers included, then a clean close). Any reply may add
// "close_notify": false, to end the connection without a TLS close notify,
// and "hold": seconds, to keep the connection open that long after the
// reply before closing it.
// Fails on anything else, so that a mistyped script shows.
Script parse_script(const json::Json& script);

// The API path of a request target: what follows the first "/api/", without
// the query; the whole target when it holds no "/api/".
std::string api_path(std::string_view target);

// The next scripted reply for `request`; a 404 "no script for <path>" when
// the script does not know the path.
HttpReply next_reply(Script& script, const HttpRequest& request);

// The log record of a request: {"method", "path", "headers": {name: value},
// "body"}. Repeated headers (names compared without regard to case) are joined
// with ", " under the first spelling; a body that is not UTF-8
// is given as "body_base64" instead of "body".
json::Json request_record(const HttpRequest& request);

// Runs `scripted --listen HOST:PORT --cert F --key F --script F --log F
// [--ready-file F]` (arguments after the mode name); returns the exit status.
int run_scripted_mode(const std::vector<std::string>& args);

}  // namespace vestrimo::standin
