/*
 * Serves HTTP over TLS with OpenSSL, passing each request to a handler and sending back the reply
 * it chooses. serve_https prepares the context and listener, announces the port and accepts
 * connections, either each on its own thread with many requests or one after another with a single
 * request each. Within a connection, bytes collect in a TlsReader, from which read_request cuts
 * lines and bodies, and replies leave through write_all. The accept loop, the connections and
 * stop_serving share `serving` under its lock; after a stop, serve_https returns only when no
 * connection is active.
 */
#include "standin/https_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/failure.h"
#include "base/text.h"
#include "standin/listen_address.h"

namespace vestrimo::standin {

namespace {

// Limits that keep a confused client from making the server hang or grow.
constexpr std::size_t kMaxHeadBytes = 1 << 20;
// Bounds a Content-Length, a single chunk and the sum of a request's chunks; exactly 2^31 bytes
// still pass.
constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 31;
constexpr int kSocketTimeoutSeconds = 60;

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The queued OpenSSL error texts, joined, for a diagnostic.
std::string openssl_errors() {
  std::string text;
  // ERR_get_error removes each code it returns, so this empties the calling thread's queue. The
  // queue can be empty after a failure, as when the peer just closes the socket; the fallback text
  // covers that.
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text.empty() ? "unknown TLS error" : text;
}

SslCtxPtr make_context(const ServerSetup& setup) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) base::fail("cannot create a TLS context: " + openssl_errors());
  // Serves any certificate it is given, weak keys and SHA-1 signatures
  // included, so that tests can show that the client refuses them.
  SSL_CTX_set_security_level(ctx.get(), 0);
  // Loaded after the security level is lowered, because OpenSSL checks a certificate against the
  // level in force when it is loaded.
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), setup.cert_file.c_str()) != 1)
    base::fail("cannot use certificate " + setup.cert_file + ": " + openssl_errors());
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), setup.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    base::fail("cannot use private key " + setup.key_file + ": " + openssl_errors());
  if (SSL_CTX_check_private_key(ctx.get()) != 1)
    base::fail("private key " + setup.key_file + " does not match certificate " + setup.cert_file);
  // Lets SSL_read carry on after a TLS record that holds no application data. Otherwise it could
  // return -1 there, which read_more would take for the end of the stream.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_AUTO_RETRY);
  return ctx;
}

int open_listener(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    base::fail("cannot resolve " + host + ": " + gai_strerror(rc));
  std::string last_error = "no address";
  // The first address that can be bound and listened on wins. If none can, the failure reports the
  // error of the last one tried.
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    // Lets the server take its port again while connections of an earlier run still linger in
    // TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
      freeaddrinfo(found);
      return fd;
    }
    // Kept before the close, which may overwrite errno.
    last_error = std::strerror(errno);
    ::close(fd);
  }
  freeaddrinfo(found);
  base::fail("cannot listen on " + host + ":" + service + ": " + last_error);
}

// Asks the socket itself, since a setup with port 0 leaves the choice of port to the system.
int bound_port(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    base::fail(std::string("cannot read the bound port: ") + std::strerror(errno));
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Time limits, and no Nagle delay: the last piece of a reply goes out at
// once instead of waiting for the client's acknowledgement of the one
// before (which the client may delay by 40 ms).
void set_connection_options(int fd) {
  // A read or write blocked this long fails. read_more then reports the end of the stream, so an
  // idle keep-alive connection ends quietly, while a timeout inside a request fails it.
  timeval limit{kSocketTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Bytes read from a TLS connection but not consumed yet.
struct TlsReader {
  SSL* ssl;
  std::string pending;
};

// Reads more bytes into `pending`; false at the end of the stream or on error.
bool read_more(TlsReader& reader) {
  char buffer[16384];
  int n = SSL_read(reader.ssl, buffer, sizeof buffer);
  if (n <= 0) return false;
  reader.pending.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Takes the next `count` bytes; throws when the stream ends first.
std::string take_bytes(TlsReader& reader, std::size_t count) {
  // Reads may bring more than `count` bytes. The surplus stays in `pending` for the next call:
  // with 10 bytes pending and a count of 4, 6 remain.
  while (reader.pending.size() < count)
    if (!read_more(reader)) base::fail("connection closed inside the request body");
  std::string bytes = reader.pending.substr(0, count);
  reader.pending.erase(0, count);
  return bytes;
}

// Takes one CRLF-ended line (without the CRLF).
std::string take_line(TlsReader& reader) {
  std::size_t end;
  while ((end = reader.pending.find("\r\n")) == std::string::npos) {
    // Checked only while no CRLF has been found, so `pending` cannot grow without end on a line
    // that never finishes.
    if (reader.pending.size() > kMaxHeadBytes) base::fail("request line too long");
    if (!read_more(reader)) base::fail("connection closed inside the request");
  }
  std::string line = reader.pending.substr(0, end);
  reader.pending.erase(0, end + 2);
  return line;
}

std::size_t parse_size(std::string_view text, int base, const char* what) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be digits of the base: "1a" in base 16 gives 26, but "0x10" stops at the
  // "x" and is refused, as are a sign, an empty text and a number too large for the type.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > kMaxBodyBytes)
    base::fail(std::string("bad ") + what + " \"" + std::string(text) + "\"");
  return value;
}

void write_all(SSL* ssl, std::string_view bytes) {
  // SSL_write takes its length as an int, hence pieces of at most 2^30 bytes. Empty input never
  // reaches SSL_write, whose behaviour for zero bytes is undefined.
  while (!bytes.empty()) {
    int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    int n = SSL_write(ssl, bytes.data(), piece);
    if (n <= 0) base::fail("cannot send the reply: " + openssl_errors());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string read_chunked_body(TlsReader& reader) {
  std::string body;
  for (;;) {
    std::string line = take_line(reader);
    // Drops a chunk extension: "1a;x=y" leaves "1a", a chunk of 26 bytes. Without a ";" the whole
    // line is the size.
    std::string_view size_text = base::trim_blanks(std::string_view(line).substr(0, line.find(';')));
    std::size_t size = parse_size(size_text, 16, "chunk size");
    if (size == 0) break;
    // parse_size limits each chunk alone; this limits their sum, before the chunk is read.
    if (body.size() + size > kMaxBodyBytes) base::fail("request body too large");
    body += take_bytes(reader, size);
    if (!take_line(reader).empty()) base::fail("chunk not followed by CRLF");
  }
  while (!take_line(reader).empty()) {
  }  // trailer fields
  return body;
}

// Reads the next whole request, answering "Expect: 100-continue" on the
// way; its body by its framing (chunked, or Content-Length), whatever the
// method. Nothing when the connection ends before a request starts.
std::optional<HttpRequest> read_request(TlsReader& reader) {
  // Bytes of a following request may already be in `pending`, read along with the one before.
  // Waiting for more then could block on a client that has sent everything.
  if (reader.pending.empty() && !read_more(reader)) return std::nullopt;
  HttpRequest request;
  std::string line = take_line(reader);
  std::size_t first = line.find(' ');
  std::size_t second = line.find(' ', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) base::fail("bad request line");
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  // Any other version text is handled as HTTP/1.1, which matters to wants_close.
  request.http10 = line.compare(second + 1, std::string::npos, "HTTP/1.0") == 0;

  std::size_t head_bytes = line.size();
  while (!(line = take_line(reader)).empty()) {
    head_bytes += line.size();
    if (head_bytes > kMaxHeadBytes) base::fail("request head too large");
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) base::fail("bad header line");
    request.headers.emplace_back(line.substr(0, colon),
                                 std::string(base::trim_blanks(std::string_view(line).substr(colon + 1))));
  }

  // Must go out before the body is read: a client that sent this header may hold its body back
  // until it sees the answer.
  if (auto expect = header_value(request, "Expect");
      expect && base::equal_ignoring_ascii_case(*expect, "100-continue"))
    write_all(reader.ssl, "HTTP/1.1 100 Continue\r\n\r\n");

  auto encoding = header_value(request, "Transfer-Encoding");
  // Chunked framing takes precedence over a Content-Length. With neither, the body stays empty and
  // later bytes count as the next request.
  if (encoding && base::equal_ignoring_ascii_case(*encoding, "chunked")) {
    request.body = read_chunked_body(reader);
  } else if (auto length = header_value(request, "Content-Length")) {
    request.body = take_bytes(reader, parse_size(base::trim_blanks(*length), 10, "Content-Length"));
  }
  return request;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    // Clients go by the number, so a status not listed, such as 418, can do with a generic phrase.
    default:
      return "Status";
  }
}

void write_reply(SSL* ssl, const HttpReply& reply, bool close) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
  if (reply.content_type) head += "Content-Type: " + *reply.content_type + "\r\n";
  const std::string_view body = body_bytes(reply);
  // Sent for an empty body too, so that a client on a kept connection knows where the reply ends.
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  write_all(ssl, head);
  write_all(ssl, body);
}

// The open connections, so that stop_serving can shut them, and how many
// are being served.
struct Serving {
  // Guards all the other members. `stopping` is never reset, so a later serve_https in the same
  // process returns before announcing a port.
  std::mutex lock;
  std::condition_variable idle;
  int listener = -1;
  bool stopping = false;
  std::set<int> connections;
  int active = 0;
};
Serving serving;

// A connection being served: its socket, counted in `serving` while it lives.
struct Connection {
  explicit Connection(int socket) : fd(socket) {
    std::lock_guard<std::mutex> hold(serving.lock);
    serving.connections.insert(fd);
    ++serving.active;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    // Erasing and closing under one lock keeps stop_serving from shutting a descriptor number that
    // the system has already given to something else.
    std::lock_guard<std::mutex> hold(serving.lock);
    serving.connections.erase(fd);
    ::close(fd);
    if (--serving.active == 0) serving.idle.notify_all();
  }
  int fd;
};

// Holds the connection open for `seconds` after a reply, then ends it.
void hold_then_close(std::shared_ptr<Connection> connection, SslPtr ssl, int seconds, bool close_notify) {
  // The thread owns the connection and its TLS state, so the accept loop can go on meanwhile. The
  // connection still counts as active: serve_https waits out the full hold, which stop_serving
  // does not shorten.
  std::thread([connection = std::move(connection), ssl = std::move(ssl), seconds, close_notify]() mutable {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (close_notify) SSL_shutdown(ssl.get());
  }).detach();
}

// Serves one accepted connection: the handshake, then one request and its
// reply, or (`keep_alive`) requests until the client closes the connection
// or asks for the close.
void serve_connection(SSL_CTX* ctx, std::shared_ptr<Connection> connection, const HttpHandler& handler,
                      bool keep_alive) {
  SslPtr ssl(SSL_new(ctx));
  if (!ssl || SSL_set_fd(ssl.get(), connection->fd) != 1)
    base::fail("cannot set up TLS: " + openssl_errors());
  if (SSL_accept(ssl.get()) != 1) base::fail("TLS handshake failed: " + openssl_errors());
  TlsReader reader{ssl.get(), {}};
  for (;;) {
    std::optional<HttpRequest> request = read_request(reader);
    if (!request) return;  // the client closed between requests
    HttpReply reply;
    // A handler that throws costs only its own request: the client gets a 500 with the message,
    // and the connection may continue.
    try {
      reply = handler(*request);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "handler failed: %s\n", e.what());
      reply = HttpReply{500, "text/plain", std::string("internal error: ") + e.what()};
    }
    if (reply.drop) return;  // closed without a word; no TLS close notify either
    // A raw reply need not say where it ends, so only closing the connection can mark its end.
    const bool close = !keep_alive || wants_close(*request) || reply.raw || reply.hold_seconds > 0;
    if (reply.raw)
      write_all(ssl.get(), *reply.raw);
    else
      write_reply(ssl.get(), reply, close);
    if (reply.hold_seconds > 0) {
      hold_then_close(std::move(connection), std::move(ssl), reply.hold_seconds, reply.close_notify);
      return;
    }
    if (close) {
      // Without the notify the client sees the stream end with no TLS close. The socket itself
      // closes when the last owner of `connection` goes.
      if (reply.close_notify) SSL_shutdown(ssl.get());
      return;
    }
  }
}

// Serves a connection, reporting (not throwing) what goes wrong on it: one
// broken connection (a client that refused our certificate, for one) must
// not end the server.
void serve_reporting(SSL_CTX* ctx, std::shared_ptr<Connection> connection, const HttpHandler& handler,
                     bool keep_alive) {
  try {
    serve_connection(ctx, std::move(connection), handler, keep_alive);
  } catch (const base::Failure& e) {
    std::fprintf(stderr, "connection: %s\n", e.what());
  }
  // The error queue belongs to the thread. When connections are served in turn, leftovers would
  // show up in the next one's diagnostic.
  ERR_clear_error();
}

}  // namespace

std::string_view body_bytes(const HttpReply& reply) {
  // A body file wins over `body`. Without one, the view points into `reply`, which must outlive
  // it.
  return reply.body_file ? reply.body_file->bytes() : std::string_view(reply.body);
}

std::optional<std::string> header_value(const HttpRequest& request, std::string_view name) {
  // When a header is repeated, the first one counts.
  for (const auto& [header, value] : request.headers)
    if (base::equal_ignoring_ascii_case(header, name)) return value;
  return std::nullopt;
}

bool wants_close(const HttpRequest& request) {
  bool close = false, keep_alive = false;
  if (const std::optional<std::string> connection = header_value(request, "Connection")) {
    for (const std::string& option : base::split_commas(*connection)) {
      close |= base::equal_ignoring_ascii_case(base::trim_blanks(option), "close");
      keep_alive |= base::equal_ignoring_ascii_case(base::trim_blanks(option), "keep-alive");
    }
  }
  // "close" wins over "keep-alive" if both are given. With neither, HTTP/1.0 closes and HTTP/1.1
  // stays open.
  return close || (request.http10 && !keep_alive);
}

void serve_https(const ServerSetup& setup, const HttpHandler& handler) {
  std::signal(SIGPIPE, SIG_IGN);
  SslCtxPtr ctx = make_context(setup);
  Descriptor listener(open_listener(setup.host, setup.port));
  {
    // Registering the listener and checking `stopping` under one lock leaves no gap: a stop either
    // finds the listener to shut or is noticed here.
    std::lock_guard<std::mutex> hold(serving.lock);
    serving.listener = listener.fd;
    if (serving.stopping) return;
  }
  const int port = bound_port(listener.fd);
  // Announced only once the socket is listening, so whoever waits for the port can connect at
  // once.
  if (!setup.ready_file.empty()) announce_port(setup.ready_file, port);
  if (setup.listening) setup.listening(port);

  for (;;) {
    int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      {
        std::lock_guard<std::mutex> hold(serving.lock);
        // stop_serving's shutdown makes the blocked accept4 fail, and this flag tells that from a
        // real error.
        if (serving.stopping) break;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      base::fail(std::string("accept failed: ") + std::strerror(errno));
    }
    set_connection_options(fd);
    auto connection = std::make_shared<Connection>(fd);
    if (setup.concurrent) {
      // The thread gets `handler` by reference and the context as a bare pointer; the wait after
      // the loop keeps both alive until the connections are done.
      std::thread(serve_reporting, ctx.get(), std::move(connection), std::cref(handler), true).detach();
    } else {
      serve_reporting(ctx.get(), std::move(connection), handler, false);
    }
  }
  std::unique_lock<std::mutex> hold(serving.lock);
  serving.listener = -1;
  serving.idle.wait(hold, [] { return serving.active == 0; });
}

void stop_serving() {
  std::lock_guard<std::mutex> hold(serving.lock);
  serving.stopping = true;
  if (serving.listener >= 0) ::shutdown(serving.listener, SHUT_RDWR);
  // Shuts the sockets without closing them: blocked reads wake up, while each Connection remains
  // the one to close its descriptor.
  for (int fd : serving.connections) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace vestrimo::standin
