// One TLS connection to the server of one request, on OpenSSL: TLS 1.2 or
// later, the server verified against exactly one trust certificate file
// (never the system's store, the environment or a configuration file) and
// its name or address checked against its certificate.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/request_url.h"

struct ssl_ctx_st;
struct ssl_st;

namespace vestrimo::server {

// An open connection; closing it (the destructor) sends nothing more.
struct TlsConnection {
  TlsConnection() = default;
  TlsConnection(TlsConnection&& other) noexcept;
  TlsConnection& operator=(TlsConnection&&) = delete;
  ~TlsConnection();

  ssl_ctx_st* context = nullptr;
  ssl_st* ssl = nullptr;
  int socket = -1;
};

// Loads the trust certificates from `trust_file` (PEM; one or more
// certificates, any of which may be the server's own), connects to the
// server of `url` (server_socket.h) and completes the handshake: SNI sent
// for a host name, ALPN offering only HTTP/1.1, security level 2 (no RSA key
// under 2048 bits, no SHA-1 signature), no partial wildcard in a name.
// Fails, naming `url.shown`, when the trust file is missing or holds no
// certificate ("cannot use the trust certificate file ..."), the server
// cannot be reached ("cannot reach ..."), its certificate does not verify
// ("TLS verification of ... failed: <why>", naming the trust file) or the
// handshake fails otherwise ("TLS handshake with ... failed: <why>"; a port
// that answers without TLS is said to be one).
TlsConnection open_tls_connection(const RequestUrl& url, const std::string& trust_file);

// Sends all of `bytes`. Fails "request to <url> failed: ..." when the
// connection breaks, with the server's TLS alert when it sent one (a server
// that wants a client certificate refuses so after a TLS 1.3 handshake).
void send_bytes(TlsConnection& connection, std::string_view bytes, const RequestUrl& url);

// Ends the TLS session from the client's side: sends its close notify and
// reads nothing more. Never fails: the reply is already complete.
void say_goodbye(TlsConnection& connection);

// What one receive_bytes call got: `size` bytes, or the end of the stream.
struct Received {
  enum class End {
    None,     // `size` bytes arrived
    Clean,    // the server closed with a TLS close notify
    Unclean,  // the stream ended without one (a close that may cut a reply short)
    Broken,   // the connection failed: `reason` says how
  };
  std::size_t size = 0;
  End end = End::None;
  std::string reason;
};

// Waits, without a time limit, for the next bytes from the server and puts
// them at `buffer` (at most `capacity`). Never fails: an error is reported
// as End::Broken, for the caller to weigh against what has arrived.
Received receive_bytes(TlsConnection& connection, char* buffer, std::size_t capacity);

}  // namespace vestrimo::server
