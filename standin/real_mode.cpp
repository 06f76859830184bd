// The stand-in's real mode: an HTTPS server answering the client's API from
// a SQLite store, fed through a named pipe; a thread per connection.
#include "standin/real_mode.h"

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
#include "standin/https_server.h"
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
bool authorized(const HttpRequest& request, const std::array<unsigned char, SHA256_DIGEST_LENGTH>& key) {
  const std::string header = header_value(request, "Authorization").value_or("");
  constexpr std::string_view kScheme = "Bearer ";
  if (header.compare(0, kScheme.size(), kScheme) != 0) return false;
  const auto presented = digest_of(std::string_view(header).substr(kScheme.size()));
  return CRYPTO_memcmp(presented.data(), key.data(), key.size()) == 0;
}

// The API operation a request target names: what follows "/api/" after one
// or more slashes, without the query; nothing for any other target.
std::optional<std::string_view> operation_of(std::string_view target) {
  target = target.substr(0, target.find('?'));
  const std::size_t slashes = target.find_first_not_of('/');
  if (slashes == 0 || slashes == std::string_view::npos) return std::nullopt;
  target.remove_prefix(slashes);
  if (!target.starts_with("api/")) return std::nullopt;
  return target.substr(4);
}

HttpReply json_reply(int status, std::string body) {
  return HttpReply{status, "application/json", std::move(body)};
}

HttpReply handle(Service& service, const std::array<unsigned char, SHA256_DIGEST_LENGTH>& key,
                 const HttpRequest& request) {
  const std::optional<std::string_view> operation = operation_of(request.target);
  const bool post = request.method == "POST";
  if (!operation || (!post && request.method != "GET"))
    return json_reply(404, "{\"success\": false, \"error\": \"no such path\"}");
  if (!authorized(request, key))
    return json_reply(401, "{\"success\": false, \"error\": \"Not authorized: wrong or missing API key\"}");
  return json_reply(200, answer(service, *operation, post, request.body));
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

  ServerSetup setup;
  setup.host = options.host;
  setup.port = options.port;
  setup.cert_file = options.cert;
  setup.key_file = options.key;
  setup.ready_file = options.ready_file;
  setup.concurrent = true;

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
    stop_serving();
  });

  setup.listening = [&](int port) {
    std::fprintf(stderr, "vestrimo-standin: serving https://%s:%d/api/ from %s, reading %s\n",
                 options.host.c_str(), port, options.db.c_str(), options.pipe.c_str());
  };
  try {
    serve_https(setup, [&](const HttpRequest& request) { return handle(service, key, request); });
  } catch (...) {
    stop = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    feeder.join();
    throw;
  }

  stop = true;
  feeder.join();
  // The waiter may still wait for a signal when serving ended otherwise.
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
