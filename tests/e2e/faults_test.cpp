// A hostile or broken server and a careless environment: replies cut off on
// the wire, passwords in the URI, TLS key-log files, closed standard
// descriptors, absurd key files and core dumps. Each run must end in one
// clear diagnostic and status 1, and no secret may land anywhere.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

using namespace std::chrono_literals;

bool is_one_line(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// A connection closed before the reply's header block ends is a dropped
// connection, whatever the command and whatever the status line said.
TEST(Faults, ReplyCutOffInItsHeadersFailsEveryCommand) {
  const char* cut_offs[] = {
      "HTTP/1.1 200 OK\r\n",
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
      "HTTP/1.1 200 OK\r\nContent-Ty",
      "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n",
  };
  struct Command {
    std::vector<std::string> args;
    const char* path;
  };
  const Command commands[] = {
      {{"--settings"}, "settings"},    {{"--report"}, "report"},  {{"--wizard"}, "report"},
      {{"-A", "-f", "json"}, "query"}, {{"--mark", "1"}, "mark"},
  };
  EtcDir etc;
  for (const char* bytes : cut_offs) {
    for (const Command& command : commands) {
      Standin standin(Script{{command.path, {raw_reply(bytes)}}});
      std::vector<std::string> args = command.args;
      args.insert(args.begin(), {"-u", standin.uri()});
      RunResult result =
          run_client({.args = args, .stdin_text = R"({"report": {"a": 1}, "n": 1})", .etc = &etc});
      const std::string what = command.args[0] + " on " + testing::PrintToString(std::string(bytes));
      EXPECT_EQ(result.status, 1) << what << ": " << describe(result);
      EXPECT_EQ(result.out, "") << what;
      EXPECT_TRUE(is_one_line(result.err)) << what << ": " << describe(result);
    }
  }
}

// A reply whose header block is complete but whose body is cut short was
// already a failure; it stays one.
TEST(Faults, BodyCutShortFails) {
  Standin standin(Script{{"settings",
                          {raw_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 40\r\n\r\n{\"a\": 1}")}}});
  EtcDir etc;
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_EQ(result.out, "");
}

// Diagnostics show the URI without its user information, whichever failure
// names it.
TEST(Faults, PasswordInTheUriIsNeverShown) {
  Standin other_ca(Script{{"settings", {json_reply("{}")}}}, pki().other_server_cert, pki().other_server_key);
  Standin html(Script{{"mark", {Reply{200, "text/html", "<html>"}}}});
  const auto with_user = [](const std::string& uri) {
    return "https://alice:hunter2@" + uri.substr(std::string("https://").size());
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"unreachable", {"-u", "https://alice:hunter2@localhost:1", "--settings"}},
      {"unknown host", {"-u", "https://alice:hunter2@host.invalid", "--settings"}},
      {"TLS verification", {"-u", with_user(other_ca.uri()), "--settings"}},
      {"reply not JSON", {"-u", with_user(html.uri()), "--mark", "1"}},
      {"plain http", {"-u", "http://alice:hunter2@localhost:1", "--settings"}},
      {"no host", {"-u", "https://alice:hunter2@:1", "--settings"}},
  };
  EtcDir etc;
  for (const Case& c : cases) {
    RunResult result = run_client({.args = c.args, .etc = &etc});
    EXPECT_EQ(result.status, 1) << c.name << ": " << describe(result);
    EXPECT_TRUE(is_one_line(result.err)) << c.name << ": " << describe(result);
    EXPECT_EQ(result.err.find("hunter2"), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(result.err.find("alice"), std::string::npos) << c.name << ": " << result.err;
  }
}

// A port that answers plain HTTP: it reads whatever a connection sends and
// answers each with an HTTP error, as a web server's plain port does.
struct PlainHttpPort {
  PlainHttpPort()
      : server([this] {
          for (int fd; (fd = ::accept(listener.fd, nullptr, nullptr)) >= 0; ::close(fd)) {
            char request[4096];
            (void)!::read(fd, request, sizeof request);
            const std::string_view reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            (void)!::write(fd, reply.data(), reply.size());
          }
        }) {}
  ~PlainHttpPort() {
    ::shutdown(listener.fd, SHUT_RDWR);
    server.join();
  }
  LoopbackListener listener;
  std::thread server;
};

// The faults a new operator meets first, each named for what it is: a
// certificate that does not chain to the trust file (which the message
// names), a port that does not speak TLS, and a server that wants a client
// certificate (its alert, however the alert and the request raced).
TEST(Faults, FirstFaultsNameTheirCause) {
  EtcDir etc;
  Standin other_ca(Script{{"settings", {json_reply("{}")}}}, pki().other_server_cert, pki().other_server_key);
  RunResult result = run_client({.args = {"-u", other_ca.uri(), "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_NE(result.err.find("/etc/vestrimo/certs/cert.pem"), std::string::npos) << result.err;

  PlainHttpPort plain;
  result =
      run_client({.args = {"-u", "https://localhost:" + std::to_string(plain.listener.port), "--settings"},
                  .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_TRUE(is_one_line(result.err)) << describe(result);
  EXPECT_NE(result.err.find("did not answer with TLS"), std::string::npos) << result.err;

  TempDir dir;
  Background server({"/usr/bin/openssl", "s_server", "-accept", "0", "-cert", pki().server_cert, "-key",
                     pki().server_key, "-tls1_3", "-Verify", "1", "-www"},
                    dir.file("s_server.log"));
  server.wait_until([&] { return read_file(server.log).find("ACCEPT") != std::string::npos; },
                    "openssl s_server");
  const std::string log = read_file(server.log);
  const std::string accept = log.substr(log.find("ACCEPT"));
  const std::string port = accept.substr(accept.rfind(':') + 1, accept.find('\n') - accept.rfind(':') - 1);
  for (int run = 0; run < 20; ++run) {
    result = run_client({.args = {"-u", "https://localhost:" + port, "--settings"}, .etc = &etc});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(is_one_line(result.err)) << describe(result);
    EXPECT_NE(result.err.find("certificate required"), std::string::npos)
        << "run " << run << ": " << result.err;
  }
}

// SSLKEYLOGFILE would have the TLS library write every session secret of a
// run (and so, with a capture, the credential) to a file of its choosing.
TEST(Faults, TlsKeyLogFileIsNeverWritten) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  TempDir dir;
  const std::string key_log = dir.file("keys.log");
  RunResult result = run_client(
      {.args = {"-u", standin.uri(), "--settings"}, .env = {{"SSLKEYLOGFILE", key_log}}, .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_FALSE(std::filesystem::exists(key_log));
}

// With standard input closed, the key file must not take its descriptor and
// be read as the input document (and shown in the debug report, or sent).
TEST(Faults, ClosedStandardInputIsNotTakenByTheKeyFile) {
  TempDir dir;
  const std::pair<const char*, const char*> keys[] = {
      {"not JSON", "the-secret-key"},
      {"JSON", R"({"secret": "the-secret-key"})"},
  };
  for (const auto& [name, key] : keys) {
    write_file(dir.file("key"), key);
    Standin standin(Script{{"report", {json_reply(R"({"r": 1})")}}});
    EtcDir etc;
    RunResult result =
        run_client({.args = {"-u", standin.uri(), "-a", dir.file("key"), "--report", "--debug"},
                    .input = Input::closed,
                    .etc = &etc});
    EXPECT_EQ(result.status, 1) << name << ": " << describe(result);
    EXPECT_NE(result.err.find("cannot read standard input"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("the-secret-key"), std::string::npos) << name << ": " << result.err;
    EXPECT_TRUE(standin.requests().empty()) << name;
  }
}

// With standard output closed, writing it still fails, and nothing the
// client opens (the key file, the socket) receives the output instead.
TEST(Faults, ClosedStandardOutputStillFailsToWrite) {
  Standin standin(Script{{"settings", {json_reply(R"({"a": 1})")}}});
  EtcDir etc;
  RunResult result =
      run_client({.args = {"-c", "exec \"$0\" -u \"$1\" --settings >&-", client_under_test(), standin.uri()},
                  .program = "/bin/sh",
                  .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;
  EXPECT_EQ(standin.requests().size(), 1u);
}

// A key source far larger than a key is refused at once by its name, before
// any request; its content is never shown.
TEST(Faults, OversizedKeySourceIsRefusedByName) {
  TempDir dir;
  write_file(dir.file("big.key"), std::string(100 * 1024, 'k'));
  struct Case {
    std::vector<std::string> args;
    std::string input;
    const char* named;
  };
  const Case cases[] = {
      {{"-a", "/dev/zero"}, "", "/dev/zero"},
      {{"-a", dir.file("big.key")}, "", "big.key"},
      {{"-a", "-"}, std::string(100 * 1024, 'k'), "standard input"},
  };
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-u", standin.uri(), "--settings"});
    RunResult result = run_client({.args = args, .stdin_text = c.input, .etc = &etc, .time_limit = 10s});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(is_one_line(result.err)) << describe(result);
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("kkkk"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(standin.requests().empty());
}

// True when /proc shows both core-size limits of process `pid` at 0.
bool core_dumps_off(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft == "0" && hard == "0";
  }
  return false;
}

// The process holds a credential, so a crash must not write it to disk.
TEST(Faults, CoreDumpsAreOff) {
  Standin standin(Script{{"tokenize", {json_reply(R"({"success": true})")}}});
  EtcDir etc;
  // The probe waits for its first line: time enough to look at the process.
  Child child({.args = {"-u", standin.uri(), "--tokenize"}, .etc = &etc});
  bool off = false;
  for (int i = 0; i < 500 && !off; ++i) {
    std::this_thread::sleep_for(10ms);
    off = core_dumps_off(child.pid);
  }
  EXPECT_TRUE(off);
  RunResult result = child.wait();
  EXPECT_EQ(result.status, 0) << describe(result);
}

// A redirect is a reply like any other: printed, never followed (the
// credential would go with it).
TEST(Faults, RedirectIsNotFollowed) {
  Standin standin(Script{{"settings", {Reply{302, "text/plain", "moved"}}}});
  EtcDir etc;
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "moved\n");
  EXPECT_EQ(standin.requests().size(), 1u);
}

// The scripted stand-in cannot send a Location header, so the redirect
// above is only the status; this one sends the header too.
TEST(Faults, RedirectWithLocationIsNotFollowed) {
  Standin standin(Script{{"settings",
                          {raw_reply("HTTP/1.1 301 Moved Permanently\r\nLocation: /api/refresh\r\n"
                                     "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nmoved")}},
                         {"refresh", {json_reply(R"({"followed": true})")}}});
  EtcDir etc;
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "moved\n");
  EXPECT_EQ(standin.requests().size(), 1u);
}

// Proxy variables name nothing that listens: a client that used them would
// fail. The trust-store variables name the unrelated CA that signed the
// server's certificate: a client that trusted them would succeed.
TEST(Faults, EnvironmentNamesNoProxyAndNoTrust) {
  EtcDir etc;
  {
    Standin standin(Script{{"settings", {json_reply("{}")}}});
    RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"},
                                   .env = {{"https_proxy", "http://127.0.0.1:1"},
                                           {"HTTPS_PROXY", "http://127.0.0.1:1"},
                                           {"ALL_PROXY", "http://127.0.0.1:1"},
                                           {"all_proxy", "http://127.0.0.1:1"}},
                                   .etc = &etc});
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(standin.requests().size(), 1u);
  }
  TempDir store;
  write_file(store.file("other.pem"), read_file(pki().other_ca_cert));
  Standin standin(Script{{"settings", {json_reply("{}")}}}, pki().other_server_cert, pki().other_server_key);
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"},
                                 .env = {{"SSL_CERT_FILE", pki().other_ca_cert},
                                         {"SSL_CERT_DIR", store.path},
                                         {"CURL_CA_BUNDLE", pki().other_ca_cert}},
                                 .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_TRUE(standin.requests().empty());
}

// An OpenSSL configuration file could change what the client accepts;
// this one, were it read, would leave no cipher suite that the server
// offers, and the handshake would fail.
TEST(Faults, OpenSslConfigurationIsNeverRead) {
  TempDir dir;
  write_file(dir.file("openssl.cnf"),
             "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = defaults\n"
             "[defaults]\nMinProtocol = TLSv1.3\nCiphersuites = TLS_AES_128_CCM_8_SHA256\n");
  Standin standin(Script{{"settings", {json_reply(R"({"a": 1})")}}});
  EtcDir etc;
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"},
                                 .env = {{"OPENSSL_CONF", dir.file("openssl.cnf")}},
                                 .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "{\"a\": 1}\n");
}

// Nesting far beyond the reader's limit is refused wherever JSON is read,
// without exhausting the stack.
TEST(Faults, DeepNestingIsRefusedEverywhere) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* path;
    std::string input;
  };
  const Case cases[] = {
      {"input document", {"--report"}, "report", deep},
      {"pass-through reply", {"--settings"}, "settings", ""},
      {"direct exchange reply", {"--mark", "1"}, "mark", ""},
      {"query reply", {"-A", "-f", "json"}, "query", ""},
      {"table form", {"-A"}, "query", ""},
      {"digest reply", {"--import"}, "hashes", "a b: c\n"},
  };
  EtcDir etc;
  for (const Case& c : cases) {
    Standin standin(Script{{c.path, {json_reply(deep)}}});
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-u", standin.uri()});
    RunResult result = run_client({.args = args, .stdin_text = c.input, .etc = &etc});
    EXPECT_EQ(result.status, 1) << c.name << ": " << describe(result);
    EXPECT_EQ(result.signal, 0) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_TRUE(is_one_line(result.err)) << c.name << ": " << describe(result);
  }
}

// Every way of printing reports output that cannot be written (a full
// device) with status 1.
TEST(Faults, EveryOutputFormReportsAFullDevice) {
  const std::string query_reply =
      R"({"success": true, "entries": [{"label": "ERROR", "relabel": null, "kind": "k", "ts": 1700000000,)"
      R"( "host": "n1", "proc": "sshd", "pid": 42, "text": "disk full"}], "metadata": {}, "new_model": false})";
  struct Case {
    std::vector<std::string> args;
    const char* path;
    std::string reply;
  };
  const Case cases[] = {
      {{"-A"}, "query", query_reply},
      {{"-A", "-f", "text"}, "query", query_reply},
      {{"-A", "-f", "json"}, "query", query_reply},
      {{"-A", "-f", "syslog"}, "query", query_reply},
      {{"-A", "-f", "csv"}, "query", query_reply},
      {{"-A", "-f", "html"}, "query", query_reply},
      {{"-A", "-f", "latex"}, "query", query_reply},
      {{"--metadata"}, "metadata", R"({"metadata": {}})"},
      {{"--first", "error"}, "first", R"({"ts": 1})"},
      {{"--mark", "1"}, "mark", R"({"marked": 1})"},
      {{"--refresh"}, "refresh", R"({"labelled": 1})"},
      {{"--wizard"}, "report", R"({"success": true})"},
  };
  EtcDir etc;
  for (const Case& c : cases) {
    Standin standin(Script{{c.path, {json_reply(c.reply)}}, {"filters", {json_reply("[]")}}});
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", client_under_test(), "-u",
                                     standin.uri()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = run_client(
        {.args = args, .program = "/bin/sh", .stdin_text = R"({"report": {"a": 1}, "n": 1})", .etc = &etc});
    const std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(result.status, 1) << what << ": " << describe(result);
    EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos)
        << what << ": " << result.err;
    EXPECT_FALSE(standin.requests().empty()) << what;
  }
}

}  // namespace
}  // namespace vestrimo::e2e
