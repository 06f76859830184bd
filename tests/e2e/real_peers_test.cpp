// The client against the software sites put between it and the API: nginx,
// Apache httpd and HAProxy as Debian packages them, each a TLS reverse proxy
// in front of the stand-in's real mode, and Python's http.server as the
// API's own server, which ends each body with a close that carries no TLS
// close notify. Through each, every command prints byte for byte what it
// prints straight against the stand-in. The peers come from Debian's
// packages (scripts/setup.sh --develop); a missing one fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

// A reverse proxy or server in front of the stand-in, listening on `port`.
struct Peer {
  const char* name;
  const char* program;  // the installed program it runs
  // The arguments of the program, once its files are written in `dir`.
  std::function<std::vector<std::string>(const TempDir& dir, int port, int upstream)> prepare;
};

// A configuration template of tests/e2e/peers with its @NAME@ places filled.
std::string filled(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = read_file(std::string(VESTRIMO_SOURCE_DIR) + "/tests/e2e/peers/" + name);
  for (const auto& [place, value] : values) {
    const std::string marker = "@" + place + "@";
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
      text.replace(at, marker.size(), value);
  }
  return text;
}

Peer nginx(bool keepalive) {
  return {keepalive ? "nginx, upstream keepalive" : "nginx", "/usr/sbin/nginx",
          [keepalive](const TempDir& dir, int port, int upstream) {
            write_file(
                dir.file("nginx.conf"),
                filled("nginx.conf.in",
                       {{"DIR", dir.path},
                        {"PORT", std::to_string(port)},
                        {"UPSTREAM", std::to_string(upstream)},
                        {"CERT", pki().server_cert},
                        {"KEY", pki().server_key},
                        {"KEEPALIVE_POOL", keepalive ? "keepalive 4;" : ""},
                        {"KEEPALIVE_PROXY",
                         keepalive ? "proxy_http_version 1.1; proxy_set_header Connection \"\";" : ""}}));
            return std::vector<std::string>{"/usr/sbin/nginx",     "-c", dir.file("nginx.conf"), "-e",
                                            dir.file("error.log"), "-g", "daemon off;"};
          }};
}

Peer apache() {
  return {
      "Apache httpd", "/usr/sbin/apache2", [](const TempDir& dir, int port, int upstream) {
        write_file(dir.file("apache2.conf"),
                   filled("apache2.conf.in", {{"DIR", dir.path},
                                              {"PORT", std::to_string(port)},
                                              {"UPSTREAM", std::to_string(upstream)},
                                              {"CERT", pki().server_cert},
                                              {"KEY", pki().server_key},
                                              {"CA", pki().ca_cert}}));
        return std::vector<std::string>{"/usr/sbin/apache2", "-f", dir.file("apache2.conf"), "-DFOREGROUND"};
      }};
}

Peer haproxy() {
  return {"HAProxy", "/usr/sbin/haproxy", [](const TempDir& dir, int port, int upstream) {
            write_file(dir.file("haproxy.pem"), read_file(pki().server_cert) + read_file(pki().server_key));
            write_file(dir.file("haproxy.cfg"),
                       filled("haproxy.cfg.in", {{"DIR", dir.path},
                                                 {"PORT", std::to_string(port)},
                                                 {"UPSTREAM", std::to_string(upstream)},
                                                 {"CA", pki().ca_cert}}));
            return std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f", dir.file("haproxy.cfg")};
          }};
}

Peer python_server(const char* protocol) {
  return {protocol, "/usr/bin/python3", [protocol](const TempDir&, int port, int upstream) {
            return std::vector<std::string>{
                "/usr/bin/python3",
                std::string(VESTRIMO_SOURCE_DIR) + "/tests/e2e/peers/close_delimited_server.py",
                "--port",
                std::to_string(port),
                "--cert",
                pki().server_cert,
                "--key",
                pki().server_key,
                "--ca",
                pki().ca_cert,
                "--upstream",
                "https://localhost:" + std::to_string(upstream),
                "--protocol",
                protocol};
          }};
}

const char* kBacklog =
    "2024-05-01T10:00:00+02:00 node01 sshd[4242]: Accepted publickey for alice from 10.1.2.3\n"
    "2024-05-01T10:00:01+02:00 node02 kernel: Out of memory: Killed process 31337 (python3)\n"
    "2024-05-01T10:00:02+02:00 node03 slurmd[77]: error: prolog failed for job 1234\n"
    "2024-05-01T10:00:04+02:00 node02 sshd[99]: Failed password for root from 10.9.9.9\n"
    "2024-05-01T10:00:05+02:00 node04 cron[5]: (root) CMD (backup)\n";

// What each command printed, and its status.
using Transcript = std::vector<std::pair<std::string, RunResult>>;

// A small import, a query in two forms, a pass-through GET and a bridge POST,
// each through `uri` to a fresh store of `server`.
Transcript run_commands(const RealStandin& server, const std::string& uri) {
  static const EtcDir etc;
  const auto run = [&](std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), {"-u", uri});
    return run_client({.args = args, .stdin_text = std::move(input), .env = {{"TZ", "UTC"}}, .etc = &etc});
  };
  Transcript transcript;
  transcript.emplace_back("import", run({"--import"}, kBacklog));
  server.wait_for_lines(5);
  transcript.emplace_back("query, json", run({"-A", "-f", "json"}));
  transcript.emplace_back("query, table", run({"-A", "-L", "bad", "-S", "failed OR memory"}));
  transcript.emplace_back("GET filters", run({"--get-filters"}));
  transcript.emplace_back("POST report",
                          run({"--report"}, R"({"hosts": ["node02", "node03"], "labels": ["bad"]})"));
  return transcript;
}

TEST(RealPeers, EveryCommandPrintsThroughEachPeerWhatItPrintsDirectly) {
  Transcript direct;
  {
    RealStandin server;
    direct = run_commands(server, server.uri());
  }
  for (const auto& [name, result] : direct) ASSERT_EQ(result.status, 0) << name << ": " << describe(result);

  const Peer peers[] = {
      nginx(false), nginx(true), apache(), haproxy(), python_server("HTTP/1.0"), python_server("HTTP/1.1")};
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.name);
    ASSERT_EQ(::access(peer.program, X_OK), 0)
        << peer.program << " is not installed (scripts/setup.sh --develop installs it)";
    RealStandin server;
    TempDir dir;
    ::chmod(dir.path.c_str(), 0755);  // the proxies' workers run as www-data
    const int port = free_port();
    Background process(peer.prepare(dir, port, server.port), dir.file("output.log"));
    process.wait_until([port] { return accepts_connections(port); }, peer.name);
    const Transcript through = run_commands(server, "https://localhost:" + std::to_string(port));
    for (std::size_t i = 0; i < direct.size(); ++i) {
      const RunResult& want = direct[i].second;
      const RunResult& got = through[i].second;
      EXPECT_EQ(got.status, want.status) << direct[i].first << ": " << describe(got);
      EXPECT_EQ(got.out, want.out) << direct[i].first;
      EXPECT_EQ(got.err, want.err) << direct[i].first;
    }
  }
}

}  // namespace
}  // namespace vestrimo::e2e
