// The one way a request goes out and its reply comes in: fetch() sends one
// request by the request conventions, on a connection of its own verified
// against the one trust certificate file, reads the reply strictly and hands
// it to one consumer while it arrives: its head, each piece of its text,
// its end. Every use of a reply (printing it, its value tree, its checked
// text, the import's digest list) is a consumer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/check.h"
#include "json/value.h"
#include "server/http_request.h"
#include "server/reply_reader.h"

namespace vestrimo::server {

// What every server operation receives from the run driver.
struct Context {
  std::optional<std::string> uri;  // used unchanged; no value fails at the first request
  std::string cert;                // path of the trust certificate (PEM)
  std::vector<std::pair<std::string, std::string>> headers;  // Authorization, Content-Type
};

// One request: its method, its path below <uri>/api/, and its body (nullptr
// sends none; otherwise its printed JSON form goes out, also on GET).
struct Request {
  Method method;
  std::string_view path;
  const json::Json* body = nullptr;
};

// Where a reply goes while it arrives. fetch() calls head() once, text()
// with each piece of the reply's text in order, then end(); any of them may
// throw, which ends the exchange.
struct ReplyConsumer {
  // The final reply's head, before any text. `source` is what diagnostics
  // about the reply name it by: "reply from <uri>/api/<path>", the URI
  // without user information.
  virtual void head(const ReplyHead& head, const std::string& source) = 0;
  // A piece of the body turned into text as reply_charset says
  // (server/charset.h): a body that is to be UTF-8 piece by piece as it
  // arrives (bytes that break UTF-8 become U+FFFD), a body in another
  // charset in one piece once it is complete. Valid during the call.
  virtual void text(std::string_view piece) = 0;
  // The text is complete: ReplyEnd::Complete, or ReplyEnd::UncleanClose for
  // a body that ran to a close without a TLS close notify, which the
  // consumer must hold to require_proven_end.
  virtual void end(ReplyEnd end) = 0;

 protected:
  ~ReplyConsumer() = default;
};

// Sends `request` to <context.uri>/api/<path> and hands the reply to
// `consumer`. The reply is read by reply_reader.h's rules up to the end its
// framing states, and no further: the client then sends its own close
// notify and closes, whatever the server does. Fails, before the consumer
// sees the end, on every transport or TLS failure and on a reply that the
// reader refuses or that its framing shows cut short ("reply from ...:
// <why>"), whatever the consumer has received.
void fetch(const Context& context, const Request& request, ReplyConsumer& consumer);

// The rule for a body that ran to a close without a TLS close notify (`end`
// UncleanClose; such a body may have been cut short, and Python's plain
// servers send nothing else): it is taken only when it proves its own end,
// being read as JSON (`check`, finished; nullptr when the reply was not
// read as JSON) and accepted (`accepted`) whole as one object or array.
// Otherwise fails: `source`, then why, naming the unclean close as the
// cause. Any other `end` passes.
void require_proven_end(ReplyEnd end, const json::Check* check, bool accepted, std::string_view source);

}  // namespace vestrimo::server
