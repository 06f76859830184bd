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
#include <stdexcept>
#include <thread>

#include "standin/store_feed.h"
#include "standin/store_operations.h"

namespace vestrimo::standin {

namespace {

struct RealOptions {
  std::string host = "localhost";
  int port = 13206;
  std::string cert;
  std::string key;
  std::string auth_key;
  std::string db;
  std::string pipe;
  std::string ready_file;
};

constexpr const char* kUsage =
    "usage: vestrimo-standin serve [--listen HOST:PORT] --cert server.pem --key server.key\n"
    "                              --auth-key FILE --db store.sqlite --pipe PATH [--ready-file F]\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

RealOptions parse_options(const std::vector<std::string>& args) {
  RealOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    const std::string& value = args[++i];
    if (name == "--listen") {
      const std::size_t colon = value.rfind(':');
      if (colon == std::string::npos) throw UsageError("--listen takes HOST:PORT");
      options.host = value.substr(0, colon);
      try {
        options.port = std::stoi(value.substr(colon + 1));
      } catch (const std::exception&) {
        throw UsageError("--listen: bad port in " + value);
      }
      if (options.port < 0 || options.port > 65535) throw UsageError("--listen: bad port in " + value);
    } else if (name == "--cert") {
      options.cert = value;
    } else if (name == "--key") {
      options.key = value;
    } else if (name == "--auth-key") {
      options.auth_key = value;
    } else if (name == "--db") {
      options.db = value;
    } else if (name == "--pipe") {
      options.pipe = value;
    } else if (name == "--ready-file") {
      options.ready_file = value;
    } else {
      throw UsageError("unknown option " + name);
    }
  }
  if (options.cert.empty() || options.key.empty() || options.auth_key.empty() || options.db.empty() ||
      options.pipe.empty()) {
    throw UsageError("--cert, --key, --auth-key, --db and --pipe are required");
  }
  return options;
}

// The API key from its file, without surrounding white space.
std::string read_key(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the API key file " + path);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) throw std::runtime_error("the API key file " + path + " is empty");
  const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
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

void write_ready_file(const std::string& path, int port) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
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
    throw std::runtime_error("cannot use the certificate " + options.cert + " and key " + options.key);
  server.set_payload_max_length(64 << 20);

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
    if (port < 0) throw std::runtime_error("cannot listen on " + options.host);
  } else if (!server.bind_to_port(options.host.c_str(), port)) {
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(port));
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

  if (!options.ready_file.empty()) write_ready_file(options.ready_file, port);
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
  RealOptions options;
  try {
    options = parse_options(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vestrimo-standin serve: %s\n%s", e.what(), kUsage);
    return 2;
  }
  try {
    return serve(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vestrimo-standin: %s\n", e.what());
    return 1;
  }
}

}  // namespace vestrimo::standin
