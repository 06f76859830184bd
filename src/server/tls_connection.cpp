#include "server/tls_connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "server/server_socket.h"

namespace vestrimo::server {

namespace {

// The reason of the oldest error in OpenSSL's queue (the queue is then
// emptied), or `otherwise` when it holds none.
std::string tls_reason(std::string_view otherwise) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(otherwise);
  if (const char* reason = ERR_reason_error_string(code)) return reason;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// ALPN: the one protocol the client speaks.
constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

ssl_ctx_st* make_context(const RequestUrl& url, const std::string& trust_file) {
  // The first use of OpenSSL in a run (hashing uses functions that need no
  // start): no configuration file, so that OPENSSL_CONF cannot change what
  // is accepted, and no clean-up at exit, which a run that ends right after
  // its requests would only wait for.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) base::fail("cannot set up TLS: " + tls_reason("out of memory"));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_security_level(context, 2);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A certificate in the trust file is trusted as it is, also when it is
  // the server's own and not a root.
  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_PARTIAL_CHAIN);
  if (SSL_CTX_load_verify_file(context, trust_file.c_str()) != 1) {
    const std::string reason = tls_reason("no certificate found");
    SSL_CTX_free(context);
    base::fail("cannot use the trust certificate file " + trust_file + " for " + url.shown + ": " + reason);
  }
  return context;
}

// Names the server to TLS: SNI and the name to verify, or the address.
void name_the_server(SSL* ssl, const RequestUrl& url) {
  bool named = true;
  if (url.host_is_ip) {
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host.c_str()) == 1;
  } else {
    // "host." is the same host as "host"; certificates name it without the dot.
    std::string name = url.host;
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    named = SSL_set_tlsext_host_name(ssl, name.c_str()) == 1 && SSL_set1_host(ssl, name.c_str()) == 1;
  }
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (!named || SSL_set_alpn_protos(ssl, kHttp11, sizeof kHttp11) != 0)
    base::fail("cannot set up TLS for " + url.shown + ": " + tls_reason("out of memory"));
}

// Whether a handshake failed because what came back was no TLS record at
// all: a port that speaks plain HTTP, or some other protocol.
bool not_a_tls_answer(unsigned long code) {
  if (ERR_GET_LIB(code) != ERR_LIB_SSL) return false;
  switch (ERR_GET_REASON(code)) {
    case SSL_R_WRONG_VERSION_NUMBER:
    case SSL_R_UNKNOWN_PROTOCOL:
    case SSL_R_PACKET_LENGTH_TOO_LONG:
    case SSL_R_RECORD_LENGTH_MISMATCH:
    case SSL_R_UNEXPECTED_RECORD:
      return true;
    default:
      return false;
  }
}

}  // namespace

TlsConnection::TlsConnection(TlsConnection&& other) noexcept
    : context(other.context), ssl(other.ssl), socket(other.socket) {
  other.context = nullptr;
  other.ssl = nullptr;
  other.socket = -1;
}

TlsConnection::~TlsConnection() {
  SSL_free(ssl);
  SSL_CTX_free(context);
  if (socket >= 0) ::close(socket);
}

TlsConnection open_tls_connection(const RequestUrl& url, const std::string& trust_file) {
  TlsConnection connection;
  connection.context = make_context(url, trust_file);
  connection.socket = connect_to_server(url);
  connection.ssl = SSL_new(connection.context);
  if (!connection.ssl || SSL_set_fd(connection.ssl, connection.socket) != 1)
    base::fail("cannot set up TLS for " + url.shown + ": " + tls_reason("out of memory"));
  name_the_server(connection.ssl, url);
  if (SSL_connect(connection.ssl) != 1) {
    const long verified = SSL_get_verify_result(connection.ssl);
    if (verified != X509_V_OK) {
      ERR_clear_error();
      base::fail("TLS verification of " + url.shown + " failed: " + X509_verify_cert_error_string(verified) +
                 " (the server's certificate must chain to a certificate in " + trust_file + ")");
    }
    const int error = errno;
    const bool not_tls = not_a_tls_answer(ERR_peek_error());
    const std::string reason =
        tls_reason(error != 0 ? std::strerror(error) : "the server closed the connection");
    base::fail("TLS handshake with " + url.shown + " failed: " +
               (not_tls ? "the port did not answer with TLS (a plain HTTP port?): " : "") + reason);
  }
  return connection;
}

void send_bytes(TlsConnection& connection, std::string_view bytes, const RequestUrl& url) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    errno = 0;
    if (SSL_write_ex(connection.ssl, bytes.data(), bytes.size(), &written) != 1) {
      const int error = errno;
      const int failure = SSL_get_error(connection.ssl, 0);
      if (failure == SSL_ERROR_WANT_WRITE) continue;
      const std::string reason = tls_reason(error != 0 ? std::strerror(error) : "the connection was closed");
      if (failure == SSL_ERROR_SYSCALL) {
        // The socket broke: a server that refuses the connection after the
        // handshake sent an alert before it closed, and the write can meet
        // the close before the alert is read. One read (which cannot wait:
        // the connection is gone) collects the alert, so that the cause is
        // named, in the words a read of the reply would have found, however
        // the two raced.
        char byte = 0;
        std::size_t got = 0;
        if (SSL_read_ex(connection.ssl, &byte, 1, &got) != 1 &&
            SSL_get_error(connection.ssl, 0) == SSL_ERROR_SSL && ERR_peek_error() != 0) {
          base::fail("request to " + url.shown + " failed: " + tls_reason(reason));
        }
        ERR_clear_error();
      }
      base::fail("request to " + url.shown + " failed: cannot send the request: " + reason);
    }
    bytes.remove_prefix(written);
  }
}

void say_goodbye(TlsConnection& connection) {
  SSL_shutdown(connection.ssl);  // sends the close notify; the server's is not awaited
  ERR_clear_error();
}

Received receive_bytes(TlsConnection& connection, char* buffer, std::size_t capacity) {
  for (;;) {
    Received received;
    errno = 0;
    if (SSL_read_ex(connection.ssl, buffer, capacity, &received.size) == 1) return received;
    const int error = errno;
    switch (SSL_get_error(connection.ssl, 0)) {
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        continue;  // interrupted; the socket blocks, so this waits again
      case SSL_ERROR_ZERO_RETURN:
        received.end = Received::End::Clean;
        return received;
      case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0 && error == 0) {
          received.end = Received::End::Unclean;
          return received;
        }
        break;
      case SSL_ERROR_SSL:
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
          ERR_clear_error();
          received.end = Received::End::Unclean;
          return received;
        }
        break;
      default:
        break;
    }
    received.end = Received::End::Broken;
    received.reason = tls_reason(error != 0 ? std::strerror(error) : "the connection failed");
    return received;
  }
}

}  // namespace vestrimo::server
