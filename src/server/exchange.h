// The request conventions: one HTTPS request per call on a connection of
// its own, verified against the one trust certificate file, its reply read
// strictly; and the JSON exchanges built on it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_buffer.h"
#include "base/output_buffer.h"
#include "json/check.h"
#include "json/value.h"
#include "server/http_request.h"
#include "server/reply_reader.h"
#include "server/request_url.h"

namespace vestrimo::server {

// What every server operation receives from the run driver.
struct Context {
  std::optional<std::string> uri;  // used unchanged; no value fails at the first request
  std::string cert;                // path of the trust certificate (PEM)
  std::vector<std::pair<std::string, std::string>> headers;  // Authorization, Content-Type
};

// Where a reply's text goes while it arrives.
struct TextSink {
  // Once the reply's headers are complete, before any text: its
  // Content-Type, when it has one.
  std::function<void(const std::optional<std::string>& content_type)> start;
  // Each piece of the reply text, in order: the body decoded as reply_charset
  // says (server/charset.h). A body that is to be UTF-8 comes piece by piece as it arrives
  // (bytes that break UTF-8 become U+FFFD); a body in another charset comes
  // in one piece once it is complete.
  std::function<void(std::string_view piece)> text;
};

// Sends one request to <uri>/api/<path> (request_url.h) and hands the
// reply's text to `sink` while it arrives. `body` nullptr sends no body;
// otherwise its printed JSON form goes out, also on GET. The reply is read
// by reply_reader.h's rules up to the end its framing states, and no
// further: the client then closes with its own close notify, whatever the
// server does. Every transport or TLS failure is an unexpected failure, and
// so is a reply that the reader refuses or that its framing shows cut
// short, whatever has reached the sink. A failure thrown by the sink ends
// the exchange and goes on. Returns ReplyEnd::Complete, or
// ReplyEnd::UncleanClose for a body that ran to a close without a TLS close
// notify: the caller must hold that to require_proven_end.
ReplyEnd send_request(const Context& context, Method method, std::string_view path, const json::Json* body,
                      const TextSink& sink);

// The rule for a body that ran to a close without a TLS close notify (`end`
// UncleanClose; such a body may have been cut short, and Python's plain
// servers send nothing else): it is taken only when it proves its own end,
// being read as JSON (`check`, finished; nullptr when the reply was not
// read as JSON) and accepted (`accepted`) whole as one object or array.
// Otherwise fails: `what`, then why, naming the unclean close as the cause.
// Any other `end` passes.
void require_proven_end(ReplyEnd end, const json::Check* check, bool accepted, std::string_view what);

// "reply from <uri>/api/<path>", the URI shown without user information:
// what diagnostics about a reply name as its source.
std::string reply_source(const Context& context, std::string_view path);

// Which replies are read as JSON: every reply (the direct exchange), or only
// one typed exactly "application/json" (http_json).
enum class ReadAsJson { Always, IfTypedJson };

// A reply received whole as text. When it was read as JSON (`read_as_json`),
// the check made while it arrived says whether it is JSON (`accepted`, else
// `fault`) and what it found (`checked`, whose text is `text`).
struct TextReply {
  std::optional<std::string> content_type;
  base::ByteBuffer text;
  bool read_as_json = false;
  bool accepted = false;
  json::Fault fault;
  json::Checked checked;
};

// Sends one request (as send_request) and receives the reply text into one
// buffer that grows as the text arrives, checked by the lexer as it arrives
// when `read` asks for it.
TextReply receive_text(const Context& context, Method method, std::string_view path, const json::Json* body,
                       ReadAsJson read);

// The check's findings on a reply read as JSON. A reply that it refused ends
// the run as an unexpected failure: `what`, then the fault ("reply from
// ...: Expecting value: line 1 column 1 (char 0)").
const json::Checked& checked_reply(const TextReply& reply, std::string_view what);

// The value tree of a reply read as JSON (refused as checked_reply refuses);
// the text is released once the tree is built. For small replies: large ones
// are read where they stand (checked_reply, json/cursor.h).
json::Json reply_json(TextReply&& reply, std::string_view what);

// Result of http_json: `encoded` when the reply was typed exactly
// "application/json" and decoded; otherwise `result` is the reply text.
struct Exchange {
  bool encoded = false;
  json::Json result;
};

// The JSON exchange without printing: sends `json`, and decodes an
// "application/json" reply into its value tree.
Exchange http_json(Method method, const Context& context, std::string_view path, const json::Json& json);
Exchange post_json(const Context& context, std::string_view path, const json::Json& json);

// The JSON exchange for the operations that print the reply and use nothing
// of it: an "application/json" reply in the printed JSON form (printed from
// its text), any other reply as its text and one line feed.
void show_json(Method method, const Context& context, std::string_view path, const json::Json& json,
               base::OutputBuffer& out);

// The direct exchange: sends the request and reads the reply body as JSON
// whatever its content type and status, into its value tree.
json::Json direct_exchange(const Context& context, Method method, std::string_view path,
                           const json::Json* body);

}  // namespace vestrimo::server
