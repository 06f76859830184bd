/*
 * Carries out one HTTP request over its own TLS connection and turns the reply into text, a JSON
 * value or printed output. send_request moves the bytes and hands the decoded body to a TextSink
 * piece by piece; receive_text supplies a sink that gathers the text and, for a reply to be read
 * as JSON, checks it in the same pass. The other exchange functions build on receive_text and
 * differ in what they make of its TextReply. A body that ran to an unclean close is not refused
 * during the transfer but reported as a ReplyEnd, which require_proven_end then judges with the
 * JSON check's result.
 */
#include "server/exchange.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/charset.h"
#include "server/reply_reader.h"
#include "server/tls_connection.h"

namespace vestrimo::server {

namespace {

// How many bytes one read takes from the connection at most.
constexpr std::size_t kReceiveBytes = 64 * 1024;

}  // namespace

ReplyEnd send_request(const Context& context, Method method, std::string_view path, const json::Json* body,
                      const TextSink& sink) {
  const RequestUrl url = request_url(context.uri, path);
  std::optional<std::string> printed;
  if (body) printed = json::to_printed(*body);
  const std::string request = http_request(method, url, context.headers, printed);
  // The request text already carries the body, so this second copy need not stay in memory while
  // the reply is awaited.
  printed.reset();

  TlsConnection connection = open_tls_connection(url, context.cert);
  send_bytes(connection, request, url);

  BodyText text;
  const ReplyHandler handler{
      [&](const ReplyHead& head) {
        // The content type settles how the bytes are decoded, so this has to come before the first
        // body_text_piece.
        start_body_text(text, head.content_type);
        if (sink.start) sink.start(head.content_type);
      },
      [&](std::string_view bytes) { body_text_piece(text, bytes, false, sink.text); },
  };
  const std::string what = reply_source(context, path);
  ReplyReader reader;
  ReplyEnd end = ReplyEnd::Complete;
  const std::unique_ptr<char[]> buffer(new char[kReceiveBytes]);
  // Read until the reply's framing ends, never waiting for the server's
  // close after it (the request asked for one, but a server or proxy may
  // hold the connection all the same); only a body that runs to the close
  // needs the close.
  while (!reply_complete(reader)) {
    const Received received = receive_bytes(connection, buffer.get(), kReceiveBytes);
    if (received.end == Received::End::None) {
      if (!read_reply_bytes(reader, std::string_view(buffer.get(), received.size), handler))
        base::fail(what + ": " + reader.fault);
      continue;
    }
    if (received.end == Received::End::Broken)
      base::fail("request to " + url.shown + " failed: " + received.reason);
    // Reached only when the connection closes before the framing is complete; otherwise end keeps
    // its initial Complete.
    end = finish_reply(reader, received.end == Received::End::Clean);
    if (end == ReplyEnd::Refused) base::fail(what + ": " + reader.fault);
    break;
  }
  say_goodbye(connection);
  // The empty last piece flushes a character left unfinished: a UTF-8 body ending in the lone byte
  // C3 gets its U+FFFD here, since until now a following byte could have completed it.
  body_text_piece(text, {}, true, sink.text);
  return end;
}

void require_proven_end(ReplyEnd end, const json::Check* check, bool accepted, std::string_view what) {
  if (end != ReplyEnd::UncleanClose) return;
  constexpr std::string_view kUnclean =
      "the connection was closed without a TLS close notify, so the body, which ends at the close, may be "
      "cut short";
  if (!check) base::fail(std::string(what) + ": " + std::string(kUnclean));
  if (!accepted) {
    base::fail(std::string(what) + ": " + describe(check->lexer.fault) +
               " (the connection was closed without a TLS close notify: the body may have been cut short)");
  }
  // An accepted number proves nothing: 12 may be the start of 123. An object or array is accepted
  // only with its closing bracket, so nothing of it can be missing.
  if (!check->found.object && !check->found.array)
    base::fail(std::string(what) + ": " + std::string(kUnclean) +
               " (only an object or an array shows its end)");
}

namespace {

// Only the exact text counts: "Application/JSON", or the type with a
// charset parameter, is a reply to print as text.
bool is_exactly_json_type(const std::optional<std::string>& content_type) {
  return content_type && *content_type == "application/json";
}

}  // namespace

std::string reply_source(const Context& context, std::string_view path) {
  return "reply from " + uri_for_display(context.uri.value_or("")) + "/api/" + std::string(path);
}

TextReply receive_text(const Context& context, Method method, std::string_view path, const json::Json* body,
                       ReadAsJson read) {
  TextReply reply;
  json::Check check;
  TextSink sink;
  sink.start = [&](const std::optional<std::string>& content_type) {
    reply.content_type = content_type;
    reply.read_as_json = read == ReadAsJson::Always || is_exactly_json_type(content_type);
  };
  sink.text = [&](std::string_view piece) {
    reply.text.append(piece);
    if (reply.read_as_json) json::check_piece(check, piece);
  };
  const ReplyEnd end = send_request(context, method, path, body, sink);
  if (reply.read_as_json) reply.accepted = json::finish_check(check);
  // Needs the verdict of finish_check, and must run before check.found is moved from below.
  require_proven_end(end, reply.read_as_json ? &check : nullptr, reply.accepted, reply_source(context, path));
  if (reply.read_as_json) {
    reply.fault = check.lexer.fault;
    reply.checked = std::move(check.found);
    // A view into reply.text, set after the last append so that it covers the whole body; it is
    // valid only as long as that buffer is.
    reply.checked.text = reply.text.view();
  }
  return reply;
}

// Meant for replies with read_as_json set, as accepted is not assigned otherwise. The result
// refers into reply and must not outlive it.
const json::Checked& checked_reply(const TextReply& reply, std::string_view what) {
  if (!reply.accepted) base::fail(std::string(what) + ": " + describe(reply.fault));
  return reply.checked;
}

json::Json reply_json(TextReply&& reply, std::string_view what) {
  checked_reply(reply, what);
  // Taking the buffer over lets it go when this function returns, instead of staying with the
  // caller's reply beside the parsed value.
  const base::ByteBuffer text = std::move(reply.text);
  return json::read_json_or_fail(text.view(), what);
}

Exchange http_json(Method method, const Context& context, std::string_view path, const json::Json& json) {
  TextReply reply = receive_text(context, method, path, &json, ReadAsJson::IfTypedJson);
  Exchange exchange;
  if (reply.read_as_json) {
    exchange.encoded = true;
    exchange.result = reply_json(std::move(reply), reply_source(context, path));
  } else {
    // The text becomes a JSON string. Only encoded tells a plain ok from a reply typed as JSON
    // that reads "ok", as both give the same result.
    exchange.result = std::string(reply.text.view());
  }
  return exchange;
}

Exchange post_json(const Context& context, std::string_view path, const json::Json& json) {
  return http_json(Method::Post, context, path, json);
}

// Prints from the checked text without building a JSON value. A rejected reply fails in
// checked_reply, before write_checked has put anything into out.
void show_json(Method method, const Context& context, std::string_view path, const json::Json& json,
               base::OutputBuffer& out) {
  const TextReply reply = receive_text(context, method, path, &json, ReadAsJson::IfTypedJson);
  if (reply.read_as_json) {
    json::write_checked(checked_reply(reply, reply_source(context, path)), out);
  } else {
    out.write_through(reply.text.view());
    out.text += '\n';
  }
}

// Parses the reply whatever its content type, so one that is not JSON is a failure here, where
// http_json could return it as text. A null body sends the request without one.
json::Json direct_exchange(const Context& context, Method method, std::string_view path,
                           const json::Json* body) {
  return reply_json(receive_text(context, method, path, body, ReadAsJson::Always),
                    reply_source(context, path));
}

}  // namespace vestrimo::server
