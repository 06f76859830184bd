// The request conventions on libcurl: one HTTPS request per call, verified
// against the one trust certificate file, and the JSON exchanges built on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/json.h"

namespace vestrimo::server {

// What every server operation receives from the run driver.
struct Context {
  std::optional<std::string> uri;  // used unchanged; no value fails at the first request
  std::string cert;                // path of the trust certificate (PEM)
  std::vector<std::pair<std::string, std::string>> headers;  // Authorization, Content-Type
};

enum class Method { Get, Post };

struct Reply {
  std::optional<std::string> content_type;  // the Content-Type header, when present
  std::string body;                         // the raw bytes
};

// Sends one request to <uri>/api/<path>. `body` nullptr sends no body;
// otherwise its printed JSON form goes out, also on GET. Only https URIs are
// accepted. Every transport or TLS failure is an unexpected failure, and so
// is a connection closed before the reply's headers were complete.
Reply send_request(const Context& context, Method method, std::string_view path, const Json* body);

// `uri` as diagnostics show it: without its user information, so that a
// password in it ("https://user:password@host") is never written anywhere.
std::string uri_for_display(std::string_view uri);

// "reply from <uri>/api/<path>", the URI shown without user information:
// what diagnostics about a reply name as its source.
std::string reply_source(const Context& context, std::string_view path);

// The reply body as UTF-8 text: decoded by the content type's charset, as
// ISO-8859-1 for text/* without one, otherwise taken as UTF-8.
std::string reply_text(const Reply& reply);

// The same text, using the reply up: a body that is to be UTF-8 and is
// well-formed becomes the text without a copy; any other body is decoded
// and released before the text is returned.
std::string reply_text(Reply&& reply);

// Result of http_json: `encoded` when the reply was typed exactly
// "application/json" and decoded; otherwise `result` is the reply text.
struct Exchange {
  bool encoded = false;
  Json result;
};

// The JSON exchange: sends `json`, decodes an "application/json" reply, and
// prints the result (printed JSON form, or the text and one LF) when
// `display` is on.
Exchange http_json(Method method, const Context& context, std::string_view path, const Json& json,
                   bool display = true);
Exchange get_json(const Context& context, std::string_view path, const Json& json, bool display = true);
Exchange post_json(const Context& context, std::string_view path, const Json& json, bool display = true);

// http_json with display on for callers that drop the result: an
// "application/json" reply is printed straight from its text, without
// building its value, whenever that gives the same output.
void show_json(Method method, const Context& context, std::string_view path, const Json& json);

// The direct exchange: sends the request and reads the reply body as JSON
// whatever its content type and status.
Json direct_exchange(const Context& context, Method method, std::string_view path, const Json* body);

}  // namespace vestrimo::server
