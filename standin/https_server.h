// A small blocking HTTPS/1.1 server for the stand-in, in both its modes:
// every request's body read by its framing, whatever the method (GET
// bodies too, which the client sends), replies sent with exactly the
// headers asked for. The scripted mode serves one connection at a time, one
// request each, and can drop a connection, cut it or hold it open on
// purpose, so that a test controls every byte the client gets; the real
// mode gives each connection a thread and keeps it for further requests, as
// a reverse proxy that reuses its connections to the server expects.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/mapped_file.h"

namespace vestrimo::standin {

// A request as it arrived: method, target (path and query, unchanged),
// headers in arrival order with their names as sent, the whole body, and
// whether it came as HTTP/1.0.
struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool http10 = false;
};

// What to answer. Without `content_type` the reply carries no Content-Type
// header at all. With `body_file` the body is that file's bytes (and `body`
// is not sent), shared by every reply that sends it. With `drop` the
// connection is closed without any answer. With `raw` exactly those bytes
// are sent, status line and headers included, and the connection is then
// closed: a broken or cut-off reply. Without `close_notify` the close
// sends no TLS close notify, as when a connection is cut. With
// `hold_seconds` the connection stays open that long after the reply before
// it is closed, as by a server or proxy that ignores the close it was asked
// for (other connections are served meanwhile).
struct HttpReply {
  int status = 200;
  std::optional<std::string> content_type;
  std::string body;
  bool drop = false;
  std::optional<std::string> raw = {};
  std::shared_ptr<const MappedFile> body_file = {};
  bool close_notify = true;
  int hold_seconds = 0;
};

// The bytes of the reply's body: its file's or its own.
std::string_view body_bytes(const HttpReply& reply);

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// Where and how to listen. Port 0 picks a free port; once the socket listens,
// the port actually bound is announced in `ready_file` (when not empty; see
// announce_port). `concurrent`: a thread per connection, each carrying
// requests until the client closes it or asks for the close (the handler
// is then called from several threads); otherwise one connection at a
// time, one request each, then closed.
struct ServerSetup {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string cert_file;  // PEM certificate chain, leaf first
  std::string key_file;   // PEM private key of the leaf
  std::string ready_file;
  bool concurrent = false;
  std::function<void(int port)> listening = {};  // called once the socket listens
};

// The value of the first header called `name` (compared without regard to
// case), or nothing.
std::optional<std::string> header_value(const HttpRequest& request, std::string_view name);

// Whether the connection ends after the reply to `request`: asked for by
// "Connection: close", or by HTTP/1.0 without "Connection: keep-alive".
bool wants_close(const HttpRequest& request);

// Serves requests with `handler` until stop_serving() is called. Fails
// (through base::fail) when the certificate, key or address cannot be
// used; a client that breaks off its handshake or request is only reported
// on standard error.
void serve_https(const ServerSetup& setup, const HttpHandler& handler);

// Makes serve_https return, from another thread (one that waits for the
// stopping signal): the listener stops accepting, open connections are
// shut, and serve_https returns once their threads have ended.
void stop_serving();

}  // namespace vestrimo::standin
