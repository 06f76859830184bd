// A small blocking HTTPS/1.1 server for the stand-in's scripted mode: one
// connection and one request at a time, every request body read (GET bodies
// too), replies sent with exactly the headers asked for, and connections
// that can be dropped on purpose, so that a test controls every byte the
// client gets. The real mode serves through cpp-httplib instead.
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
// headers in arrival order with their names as sent, and the whole body.
struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What to answer. Without `content_type` the reply carries no Content-Type
// header at all. With `body_file` the body is that file's bytes (and `body`
// is not sent), shared by every reply that sends it. With `drop` the
// connection is closed without any answer. With `raw` exactly those bytes
// are sent, status line and headers included, and the connection is then
// closed: a broken or cut-off reply. Without `close_notify` the close
// sends no TLS close notify, as when a connection is cut.
struct HttpReply {
  int status = 200;
  std::optional<std::string> content_type;
  std::string body;
  bool drop = false;
  std::optional<std::string> raw = {};
  std::shared_ptr<const MappedFile> body_file = {};
  bool close_notify = true;
};

// The bytes of the reply's body: its file's or its own.
std::string_view body_bytes(const HttpReply& reply);

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// Where and how to listen. Port 0 picks a free port; once the socket listens,
// the port actually bound is announced in `ready_file` (when not empty; see
// announce_port).
struct ServerSetup {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string cert_file;  // PEM certificate chain, leaf first
  std::string key_file;   // PEM private key of the leaf
  std::string ready_file;
};

// The value of the first header called `name` (compared without regard to
// case), or nothing.
std::optional<std::string> header_value(const HttpRequest& request, std::string_view name);

// Serves requests one after another with `handler` until the process is
// stopped. Each connection carries one request and is then closed. Fails
// (through base::fail) when the certificate, key or address cannot be
// used; a client that breaks off its handshake or request is only reported on
// standard error.
[[noreturn]] void serve_https(const ServerSetup& setup, const HttpHandler& handler);

}  // namespace vestrimo::standin
