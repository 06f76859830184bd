#include "server/fetch.h"

#include <memory>

#include "base/failure.h"
#include "json/printer.h"
#include "server/charset.h"
#include "server/request_url.h"
#include "server/tls_connection.h"

namespace vestrimo::server {

namespace {

// How many bytes one read takes from the connection at most.
constexpr std::size_t kReceiveBytes = 64 * 1024;

void hand_on(const TextParts& text, ReplyConsumer& consumer) {
  for (std::string_view part : text) consumer.text(part);
}

}  // namespace

void fetch(const Context& context, const Request& request, ReplyConsumer& consumer) {
  const RequestUrl url = request_url(context.uri, request.path);
  std::optional<std::string> printed;
  if (request.body) printed = json::to_printed(*request.body);
  const std::string bytes = http_request(request.method, url, context.headers, printed);
  printed.reset();

  TlsConnection connection = open_tls_connection(url, context.cert);
  send_bytes(connection, bytes, url);

  const std::string source =
      "reply from " + uri_for_display(context.uri.value_or("")) + "/api/" + std::string(request.path);
  ReplyReader reader;
  BodyText text;
  ReplyEnd end = ReplyEnd::Complete;
  const std::unique_ptr<char[]> buffer(new char[kReceiveBytes]);
  // Read until the reply's framing ends, never waiting for the server's
  // close after it (the request asked for one, but a server or proxy may
  // hold the connection all the same); only a body that runs to the close
  // needs the close.
  while (!reply_complete(reader)) {
    const Received received = receive_bytes(connection, buffer.get(), kReceiveBytes);
    if (received.end == Received::End::None) {
      std::string_view arrived(buffer.get(), received.size);
      do {
        ReplyBytes found;
        if (!read_reply_bytes(reader, arrived, found)) base::fail(source + ": " + reader.fault);
        if (found.head) {
          start_body_text(text, found.head->content_type);
          consumer.head(*found.head, source);
        }
        if (!found.body.empty()) hand_on(body_text_piece(text, found.body, false), consumer);
        arrived.remove_prefix(found.used);
      } while (!arrived.empty());
      continue;
    }
    if (received.end == Received::End::Broken)
      base::fail("request to " + url.shown + " failed: " + received.reason);
    end = finish_reply(reader, received.end == Received::End::Clean);
    if (end == ReplyEnd::Refused) base::fail(source + ": " + reader.fault);
  }
  say_goodbye(connection);
  hand_on(body_text_piece(text, {}, true), consumer);
  consumer.end(end);
}

void require_proven_end(ReplyEnd end, const json::Check* check, bool accepted, std::string_view source) {
  if (end != ReplyEnd::UncleanClose) return;
  constexpr std::string_view kUnclean =
      "the connection was closed without a TLS close notify, so the body, which ends at the close, may be "
      "cut short";
  if (!check) base::fail(std::string(source) + ": " + std::string(kUnclean));
  if (!accepted) {
    base::fail(std::string(source) + ": " + describe(check->lexer.fault) +
               " (the connection was closed without a TLS close notify: the body may have been cut short)");
  }
  if (!check->found.object && !check->found.array)
    base::fail(std::string(source) + ": " + std::string(kUnclean) +
               " (only an object or an array shows its end)");
}

}  // namespace vestrimo::server
