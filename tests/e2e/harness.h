// End-to-end test harness: throw-away certificates, the scripted stand-in
// server, a fake /etc/vestrimo, and runs of the built client in a private
// mount namespace with chosen arguments, input and environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "json/value.h"

namespace vestrimo::e2e {

// A fresh directory under $TMPDIR (or /tmp), removed with all its content.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // `path` + "/" + `name`.
  std::string file(std::string_view name) const;
};

// The whole content of a file; fails the test (throws) when it is unreadable.
std::string read_file(const std::string& path);

// Creates or replaces a file with `content` (parent directories included).
void write_file(const std::string& path, std::string_view content);

// Certificates made once per test process with the openssl command.
struct Pki {
  std::string ca_cert;      // the trusted CA
  std::string server_cert;  // localhost + 127.0.0.1, signed by ca_cert
  std::string server_key;
  std::string wrong_host_cert;  // "wronghost.invalid", signed by ca_cert
  std::string wrong_host_key;
  std::string other_ca_cert;      // an unrelated CA
  std::string other_server_cert;  // localhost + 127.0.0.1, signed by other_ca_cert
  std::string other_server_key;
  std::string expired_cert;  // localhost + 127.0.0.1, signed by ca_cert, expired yesterday
  std::string expired_key;
  std::string self_signed_cert;  // localhost + 127.0.0.1, signed by itself
  std::string self_signed_key;
  std::string weak_key_cert;  // localhost + 127.0.0.1, an RSA key of 1024 bits, signed by ca_cert
  std::string weak_key_key;
  std::string sha1_cert;  // localhost + 127.0.0.1, signed by ca_cert with SHA-1
  std::string sha1_key;
};
const Pki& pki();

// One scripted reply. `content_type` nothing = no Content-Type header.
struct Reply {
  int status = 200;
  std::optional<std::string> content_type = "application/json";
  std::string body;
  bool drop = false;
  std::optional<std::string> raw = {};  // sent byte for byte instead of a reply
  bool close_notify = true;             // false: the connection ends without a TLS close notify
  int hold_seconds = 0;                 // the connection held open this long after the reply
};

// A JSON reply typed "application/json" with status 200.
Reply json_reply(std::string body);
// A connection closed without an answer.
Reply dropped();
// `bytes` sent exactly as they are (status line and headers included), then
// the connection closed cleanly: a reply cut off or malformed on the wire.
Reply raw_reply(std::string bytes);
// The same, the connection then cut without a TLS close notify.
Reply cut_raw_reply(std::string bytes);

// The replies of one API path (after "/api/"), used in turn, the last one
// repeating.
using Script = std::vector<std::pair<std::string, std::vector<Reply>>>;

// The script in the stand-in's JSON form.
json::Json script_json(const Script& script);

// A program (a stand-in, a proxy) run in the background for as long as
// this object lives: standard input /dev/null, standard output and error
// into the file `log`. It ends with the test process, and the destructor
// stops it by its PID (SIGTERM) and waits for it.
struct Background {
  Background(std::vector<std::string> args, std::string log);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits, up to 20 seconds, until `ready` holds; throws, quoting the log,
  // when the program ends first or the time runs out.
  void wait_until(const std::function<bool()>& ready, const std::string& what);

  pid_t pid = -1;
  std::string log;
};

// A TCP socket listening on 127.0.0.1 at a free port, for as long as this
// object lives; it accepts nothing by itself.
struct LoopbackListener {
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int fd = -1;
  int port = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on (bound and released, so
// another program could take it first, which is rare).
int free_port();

// Whether something accepts connections on 127.0.0.1:`port`.
bool accepts_connections(int port);

// The scripted stand-in, running on 127.0.0.1 with a free port for as long
// as this object lives.
struct Standin {
  explicit Standin(const Script& script, std::string cert = pki().server_cert,
                   std::string key = pki().server_key);
  // The script given in the stand-in's own JSON form.
  explicit Standin(const json::Json& script, std::string cert = pki().server_cert,
                   std::string key = pki().server_key);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // "https://localhost:<port>".
  std::string uri() const;
  // The requests received so far, one JSON object each: {"method", "path",
  // "headers": {name: value}, "body"}.
  std::vector<json::Json> requests() const;
  // What the stand-in wrote on standard error (handshake failures and such).
  std::string diagnostics() const;

  TempDir dir;
  std::unique_ptr<Background> process;
  int port = 0;

 private:
  void start(const json::Json& script, const std::string& cert, const std::string& key);
};

// A request header's value (name compared without regard to case), or
// nothing.
std::optional<std::string> header(const json::Json& request, std::string_view name);
// A request record's member as text ("method", "path", "body").
std::string member(const json::Json& request, std::string_view name);

// A folder laid out like /etc/vestrimo: auth.key holding `auth_key` and
// certs/cert.pem holding the content of the file `cert_path`; either is left
// out when nothing is given.
struct EtcDir {
  explicit EtcDir(std::optional<std::string> auth_key = "test-key",
                  std::optional<std::string> cert_path = pki().ca_cert);
  TempDir dir;
  const std::string& path() const { return dir.path; }
};

enum class Input {
  text,      // `stdin_text` through a pipe, then end of input
  dev_null,  // /dev/null
  closed,    // descriptor 0 not open at all
};

enum class Output {
  pipe,      // collected into RunResult::out
  dev_full,  // /dev/full, where every write fails with "No space left on device"
  closed,    // descriptor 1 not open at all
};

// The client the tests run: the file $VESTRIMO_E2E_CLIENT names when it is
// set (the release's static file, as scripts/check_release.sh runs them),
// else the client of this build.
const std::string& client_under_test();

struct RunOptions {
  std::vector<std::string> args = {};     // arguments after argv[0]
  std::optional<std::string> argv0 = {};  // argv[0]; default the client's absolute path
  std::string program = {};               // what is executed; default client_under_test()
  Input input = Input::text;
  std::string stdin_text = {};
  Output output = Output::pipe;
  // Standard error on a pseudo-terminal in raw mode instead of a pipe (still
  // collected into RunResult::err): the client then counts as run by an
  // operator at a terminal.
  bool error_on_terminal = false;
  // Added to (or replacing in) the inherited environment, from which
  // COLUMNS, LINES, TZ, TMPDIR, TEMP and TMP are removed first.
  std::vector<std::pair<std::string, std::string>> env = {};
  // Mounted over /etc/vestrimo; nothing = an empty folder.
  const EtcDir* etc = nullptr;
  std::string cwd = {};                 // working directory; default the harness's own
  std::chrono::seconds time_limit{60};  // the child is killed after it
};

struct RunResult {
  int status = -1;  // exit status, when it exited
  int signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;
  long peak_memory_kb = 0;  // the client's peak resident memory
  std::string out = {};
  std::string err = {};
};

// A running client whose standard input the test feeds piece by piece.
// Standard output and error are collected in the background.
struct Child {
  explicit Child(const RunOptions& options);
  ~Child();  // kills a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Writes to the child's standard input (Input::text only); false when the
  // child no longer reads it.
  bool write_stdin(std::string_view text);
  void close_stdin();
  // Standard output collected so far.
  std::string out_so_far();
  // Closes standard input, waits for the end (killing the child after the
  // time limit) and returns everything collected.
  RunResult wait();

  pid_t pid = -1;

 private:
  int stdin_fd_ = -1;
  std::thread out_reader_, err_reader_;
  std::mutex mutex_;
  std::string out_, err_;
  std::chrono::seconds time_limit_;
  bool waited_ = false;
  std::unique_ptr<TempDir> empty_etc_;
};

// Runs the client to its end with `options.stdin_text` as its whole input.
RunResult run_client(const RunOptions& options);

// A readable one-line account of a run for assertion messages.
std::string describe(const RunResult& result);

// The stand-in's real mode on 127.0.0.1 with a free port, a fresh store and
// pipe, for as long as this object lives. Its API key is "test-key", as
// EtcDir's.
struct RealStandin {
  RealStandin();

  // "https://localhost:<port>".
  std::string uri() const;
  // Runs the client against this server with `args` (TZ=UTC).
  RunResult client(std::vector<std::string> args, std::string input = "", const EtcDir* etc = nullptr) const;
  // A member of the server's settings, in the printed JSON form.
  std::string setting(const std::string& name) const;
  // Waits, up to 20 seconds, until the server has stored `lines` lines from
  // its pipe; throws when it does not.
  void wait_for_lines(long long lines) const;

  TempDir dir;
  std::unique_ptr<Background> process;
  int port = 0;
};

}  // namespace vestrimo::e2e
