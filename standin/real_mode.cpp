// The stand-in's real mode: an HTTPS server answering the client's API from
// a SQLite store, fed through a named pipe.
#include "standin/real_mode.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include "base/failure.h"
#include "base/text.h"
#include "standin/arguments.h"
#include "standin/listen_address.h"
#include "standin/store_feed.h"
#include "standin/store_operations.h"

namespace vestrimo::standin {

namespace {

struct RealOptions {
  std::string host;
  int port = 0;
  std::string cert;
  std::string key;
  std::string auth_key;
  std::string db;
  std::string pipe;
  std::string ready_file;
};

constexpr std::string_view kUsage =
    "usage: vestrimo-standin serve [--listen HOST:PORT] --cert server.pem --key server.key\n"
    "                              --auth-key FILE --db store.sqlite --pipe PATH [--ready-file F]\n";

// The API key from its file, without surrounding white space.
std::string read_key(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) base::fail("cannot read the API key file " + path);
  std::stringstream content;
  content << in.rdbuf();
  const std::string_view key = base::trim_ascii_space(content.view());
  if (key.empty()) base::fail("the API key file " + path + " is empty");
  return std::string(key);
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> digest_of(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> out{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  return out;
}

// Whether the request carries "Authorization: Bearer <key>". Both sides are
// hashed first, so the comparison takes the same time whatever the length
// or content of the presented key.
bool authorized(const httplib::Request& request, const std::array<unsigned char, SHA256_DIGEST_LENGTH>& key) {
  const std::string header = request.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  if (header.compare(0, kScheme.size(), kScheme) != 0) return false;
  const auto presented = digest_of(std::string_view(header).substr(kScheme.size()));
  return CRYPTO_memcmp(presented.data(), key.data(), key.size()) == 0;
}

int serve(const RealOptions& options) {
  const auto key = digest_of(read_key(options.auth_key));

  // SIGTERM and SIGINT are taken by one waiting thread, so every other thread
  // keeps running until the server has shut down in order. A write into a
  // closed connection must not end the process either.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Service service;
  open_service(service, options.db, options.pipe);
  const bool made_pipe = make_pipe(options.pipe);

  httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
  if (!server.is_valid())
    base::fail("cannot use the certificate " + options.cert + " and key " + options.key);
  server.set_payload_max_length(64 << 20);
  // Without it, Nagle's algorithm holds each reply's last piece until the
  // client acknowledges the TLS session tickets, some 40 ms later.
  server.set_tcp_nodelay(true);

  auto handle = [&](bool post) {
    return [&, post](const httplib::Request& request, httplib::Response& response) {
      if (!authorized(request, key)) {
        response.status = 401;
        response.set_content("{\"success\": false, \"error\": \"Not authorized: wrong or missing API key\"}",
                             "application/json");
        return;
      }
      response.set_content(answer(service, request.matches[1].str(), post, request.body), "application/json");
    };
  };
  server.Get(R"(/+api/(.*))", handle(false));
  server.Post(R"(/+api/(.*))", handle(true));
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) -> httplib::Server::HandlerResponse {
        // Replies that already carry a body (a refused key) keep it.
        if (response.body.empty()) {
          response.set_content("{\"success\": false, \"error\": \"no such path\"}", "application/json");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host.c_str());
    if (port < 0) base::fail("cannot listen on " + options.host);
  } else if (!server.bind_to_port(options.host.c_str(), port)) {
    base::fail("cannot listen on " + options.host + ":" + std::to_string(port));
  }

  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    try {
      feed_from_pipe(service, options.pipe, stop);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vestrimo-standin: %s\n", e.what());
    }
  });
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    stop = true;
    server.stop();
  });

  if (!options.ready_file.empty()) announce_port(options.ready_file, port);
  std::fprintf(stderr, "vestrimo-standin: serving https://%s:%d/api/ from %s, reading %s\n",
               options.host.c_str(), port, options.db.c_str(), options.pipe.c_str());
  server.listen_after_bind();

  stop = true;
  feeder.join();
  // The waiter may still wait for a signal when listening ended otherwise.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (made_pipe) unlink(options.pipe.c_str());
  return 0;
}

}  // namespace

int run_real_mode(const std::vector<std::string>& args) {
  const Arguments arguments =
      parse_arguments(args, {"--listen", "--cert", "--key", "--auth-key", "--db", "--pipe", "--ready-file"},
                      {"--cert", "--key", "--auth-key", "--db", "--pipe"});
  if (!arguments.problem.empty()) return usage_error("serve", arguments.problem, kUsage);
  RealOptions options;
  try {
    std::tie(options.host, options.port) =
        parse_listen_address(value_or(arguments, "--listen", "localhost:13206"));
  } catch (const base::Failure& failure) {
    return usage_error("serve", failure.what(), kUsage);
  }
  options.cert = value_or(arguments, "--cert");
  options.key = value_or(arguments, "--key");
  options.auth_key = value_or(arguments, "--auth-key");
  options.db = value_or(arguments, "--db");
  options.pipe = value_or(arguments, "--pipe");
  options.ready_file = value_or(arguments, "--ready-file");
  return serve(options);
}

}  // namespace vestrimo::standin
