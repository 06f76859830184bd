#include "tests/e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "base/text.h"
#include "json/printer.h"
#include "json/reader.h"
#include "standin/base64.h"

extern char** environ;

namespace vestrimo::e2e {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void harness_error(const std::string& message) {
  throw std::runtime_error("e2e harness: " + message);
}

// Reads errno, so it has to be called right after the failed call, before anything else can
// replace the cause.
std::string system_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Runs a helper program to its end with its output in `log`; throws when
// it does not succeed.
void run_tool(const std::vector<std::string>& args, const std::string& log) {
  // The pointers refer to the strings in `args`, which outlive the fork, and execvp needs the null
  // entry as the end mark. The error text below reads args[1], so callers must pass at least two
  // entries.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) harness_error(system_error("fork"));
  if (pid == 0) {
    // Appending lets all openssl runs share one log, so a failure message also quotes the output
    // of the runs before it.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int null_fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0) ::dup2(fd, 1), ::dup2(fd, 2);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal may interrupt the wait without the child having ended, so EINTR starts it again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program that could not be executed is caught here too, through the exit status 127 of the
  // child.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    harness_error("\"" + args[0] + " " + args[1] + "\" failed: " + read_file(log));
}

// The cast matters where char is signed: the byte 0xC3 would otherwise compare as -61 and pass for
// ASCII.
bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Makes a key and a certificate for `name` (also valid for 127.0.0.1 when
// `with_ip`), signed by the CA in `ca_cert`/`ca_key`.
// A certificate valid for `days` from now: -1 makes one that has expired.
// Without `ca_cert` the leaf signs itself.
// How a leaf's key is made and its certificate signed.
struct LeafKind {
  std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
  std::string digest = "-sha256";
};

// Works in two steps: `openssl req` makes the key and a signing request, then `openssl x509 -req`
// turns the request into the certificate. The files are named after `stem`, so two leaves in one
// directory need different stems.
void make_leaf(const TempDir& dir, const std::string& stem, const std::string& name, bool with_ip,
               const std::string& ca_cert, const std::string& ca_key, int serial, int days = 3650,
               const LeafKind& kind = {}) {
  std::string config = dir.file(stem + ".cnf");
  write_file(config, "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + name +
                         "\n[leaf]\nbasicConstraints = CA:FALSE\n"
                         "keyUsage = critical,digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage = serverAuth\n"
                         "subjectAltName = DNS:" +
                         name + (with_ip ? ",IP:127.0.0.1" : "") +
                         "\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
  std::string log = dir.file("openssl.log");
  std::vector<std::string> request = {"openssl", "req", "-new"};
  request.insert(request.end(), kind.key.begin(), kind.key.end());
  request.insert(request.end(), {"-nodes", "-keyout", dir.file(stem + ".key"), "-out",
                                 dir.file(stem + ".csr"), "-config", config});
  run_tool(request, log);
  std::vector<std::string> signing = {"-CA", ca_cert, "-CAkey", ca_key};
  // Replaces the CA options altogether, so that the leaf's own key signs it and `ca_key` is not
  // used.
  if (ca_cert.empty()) signing = {"-signkey", dir.file(stem + ".key")};
  std::vector<std::string> command = {"openssl", "x509", "-req", "-in", dir.file(stem + ".csr")};
  command.insert(command.end(), signing.begin(), signing.end());
  command.insert(command.end(),
                 {"-set_serial", std::to_string(serial), "-days", std::to_string(days), "-out",
                  dir.file(stem + ".pem"), "-extfile", config, "-extensions", "leaf", kind.digest});
  run_tool(command, log);
}

// Needs only one step, because `req -x509` signs the request with the key it has just made.
// CA:TRUE and keyCertSign are what let a verifier accept this certificate as the issuer of the
// leaves.
void make_ca(const TempDir& dir, const std::string& stem, const std::string& name) {
  std::string config = dir.file(stem + ".cnf");
  write_file(config, "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + name +
                         "\n[ca]\nbasicConstraints = critical,CA:TRUE\n"
                         "keyUsage = critical,keyCertSign,cRLSign\nsubjectKeyIdentifier = hash\n");
  run_tool({"openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", dir.file(stem + ".key"), "-out", dir.file(stem + ".pem"), "-days", "3650",
            "-config", config, "-extensions", "ca"},
           dir.file("openssl.log"));
}

// Both CAs must exist before the leaves that they sign. Each leaf departs from "server" in the one
// property its test needs, and the serial numbers 2 to 8 keep the certificates of one CA distinct.
Pki make_pki(const TempDir& dir) {
  make_ca(dir, "ca", "Vestrimo Test CA");
  make_ca(dir, "other_ca", "Unrelated Test CA");
  make_leaf(dir, "server", "localhost", true, dir.file("ca.pem"), dir.file("ca.key"), 2);
  make_leaf(dir, "wrong_host", "wronghost.invalid", false, dir.file("ca.pem"), dir.file("ca.key"), 3);
  make_leaf(dir, "other_server", "localhost", true, dir.file("other_ca.pem"), dir.file("other_ca.key"), 4);
  make_leaf(dir, "expired", "localhost", true, dir.file("ca.pem"), dir.file("ca.key"), 5, -1);
  make_leaf(dir, "self_signed", "localhost", true, "", "", 6);
  make_leaf(dir, "weak_key", "localhost", true, dir.file("ca.pem"), dir.file("ca.key"), 7, 3650,
            {{"-newkey", "rsa:1024"}, "-sha256"});
  // Takes the key options from a default LeafKind, so that only the digest differs from an
  // ordinary leaf.
  make_leaf(dir, "sha1", "localhost", true, dir.file("ca.pem"), dir.file("ca.key"), 8, 3650,
            {LeafKind{}.key, "-sha1"});
  Pki pki;
  pki.ca_cert = dir.file("ca.pem");
  pki.server_cert = dir.file("server.pem");
  pki.server_key = dir.file("server.key");
  pki.wrong_host_cert = dir.file("wrong_host.pem");
  pki.wrong_host_key = dir.file("wrong_host.key");
  pki.other_ca_cert = dir.file("other_ca.pem");
  pki.other_server_cert = dir.file("other_server.pem");
  pki.other_server_key = dir.file("other_server.key");
  pki.expired_cert = dir.file("expired.pem");
  pki.expired_key = dir.file("expired.key");
  pki.self_signed_cert = dir.file("self_signed.pem");
  pki.self_signed_key = dir.file("self_signed.key");
  pki.weak_key_cert = dir.file("weak_key.pem");
  pki.weak_key_key = dir.file("weak_key.key");
  pki.sha1_cert = dir.file("sha1.pem");
  pki.sha1_key = dir.file("sha1.key");
  return pki;
}

// Names removed from the client's inherited environment, so that the
// machine's settings do not leak into the runs.
bool is_scrubbed(std::string_view entry) {
  // The '=' must follow the name directly: "TZ=UTC" is removed, while "TZDIR=/x" stays because its
  // third character is 'D'.
  for (std::string_view name : {"COLUMNS", "LINES", "TZ", "TMPDIR", "TEMP", "TMP"})
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
      return true;
  return false;
}

std::vector<std::string> client_environment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry)
    if (!is_scrubbed(*entry)) env.emplace_back(*entry);
  // Applied after the scrubbing, so a test can still set TZ or COLUMNS itself. Erasing first
  // leaves one entry for each name given here, and when a name is given twice the later value
  // wins.
  for (const auto& [name, value] : options.env) {
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    env.push_back(prefix + value);
  }
  return env;
}

// The result points into `texts`, which must be neither changed nor destroyed before the exec. The
// non-const reference also keeps a temporary from being passed.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Once per test process: the mount point, descriptors 0-2 open, and
// SIGPIPE ignored (a client that stops reading must not end the test).
void prepare_process() {
  // The static initializer runs once even when several threads arrive together, and runs again at
  // the next call if it threw. The descriptors are filled in ascending order because open returns
  // the lowest free number, which is why the result can be compared with `fd`.
  static bool done = [] {
    // The directory must exist before a child bind-mounts over it. One left by an earlier run is
    // accepted through EEXIST.
    if (::mkdir("/etc/vestrimo", 0755) != 0 && errno != EEXIST)
      harness_error(system_error("mkdir /etc/vestrimo"));
    // With 0, 1 or 2 closed (a CI runner without standard input, say) a pipe
    // could land there and be lost in the child's dup2 calls.
    for (int fd = 0; fd <= 2; ++fd)
      if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd)
        harness_error("cannot fill descriptor 0-2");
    // Writing to a pipe without a reader then fails with EPIPE, which Child::write_stdin turns
    // into false.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// Writes a message on descriptor 2 and ends a forked child that failed to
// set itself up. Only async-signal-safe calls.
[[noreturn]] void child_abort(const char* what) {
  // Fetched before the writes, which may change errno themselves. Once a child has redirected
  // descriptor 2, the message lands in the log of a Background or in RunResult::err, next to exit
  // status 126.
  const char* reason = std::strerror(errno);
  (void)!::write(2, "e2e harness child: ", 19);
  (void)!::write(2, what, std::strlen(what));
  (void)!::write(2, ": ", 2);
  (void)!::write(2, reason, std::strlen(reason));
  (void)!::write(2, "\n", 1);
  ::_exit(126);
}

// Gives a forked child the signals of a program started from a shell:
// default dispositions for those a test sends or a runner may have ignored
// (a script's background command ignores SIGINT and SIGQUIT, and this
// process ignores SIGPIPE), none blocked. Only async-signal-safe calls.
void reset_signals() {
  // Ignored signals and the signal mask survive an exec, so both must be restored before it or the
  // program would start with the harness's settings.
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Points descriptor `fd` of a forked child at `path`, opened with `flags`.
void open_onto(int fd, const char* path, int flags) {
  // Close-on-exec applies to the descriptor opened here but not to the copy made by dup2. With
  // Input::closed and Output::dev_full, open returns the freed descriptor 0; dup2 copies it to 1,
  // and the exec closes 0 again, so the program really starts without standard input.
  const int opened = ::open(path, flags | O_CLOEXEC);
  if (opened < 0) child_abort(path);
  ::dup2(opened, fd);
}

// A pseudo-terminal in raw mode (no line-feed translation): ends[0] the
// side the harness reads, ends[1] the side the child writes. False when none
// can be had.
bool open_terminal(int ends[2]) {
  // grantpt and unlockpt must come before the other side can be opened. O_NOCTTY keeps either side
  // from becoming the controlling terminal of the test process.
  ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) return false;
  const char* name = ::ptsname(ends[0]);
  ends[1] = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  termios mode;
  if (ends[1] < 0 || ::tcgetattr(ends[1], &mode) != 0) return false;
  ::cfmakeraw(&mode);
  return ::tcsetattr(ends[1], TCSANOW, &mode) == 0;
}

// Collects what arrives on `fd` until its end; for a terminal the end is
// the error EIO once the child's side is closed.
void collect(int fd, std::mutex& mutex, std::string& into) {
  // The read happens outside the lock, which is held only while appending, so Child::out_so_far
  // does not wait for a silent child. The function owns `fd` and closes it at the end.
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mutex);
    into.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// `limit` counts bytes of the input, not of the escaped result: the three bytes a, tab, b with
// limit 2 give "a\x09..." in quotes. Bytes from 0x80 up are copied unchanged.
std::string quoted(std::string_view text, std::size_t limit) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > limit) out += "...";
  return out + "\"";
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, so `pattern` holds the real name afterwards.
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vestrimo-e2e-XXXXXX";
  if (!::mkdtemp(pattern.data())) harness_error(system_error("mkdtemp " + pattern));
  path = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code reports failures without throwing, since an exception leaving
  // a destructor would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return path + "/" + std::string(name);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) harness_error(system_error("cannot read " + path));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, std::string_view content) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path, and then there is no directory to create.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Output is buffered, so a full disk may show only at the flush. A failed open leaves the stream
  // in a failed state and is caught by the same check.
  if (!out.flush()) harness_error(system_error("cannot write " + path));
}

const Pki& pki() {
  // Declared before `made`, so the directory exists when the certificates are written. It stays
  // until the static objects are destroyed, which keeps the returned paths usable throughout the
  // tests.
  static TempDir dir;
  static Pki made = make_pki(dir);
  return made;
}

Reply json_reply(std::string body) {
  return Reply{200, "application/json", std::move(body), false};
}

Reply dropped() {
  return Reply{200, std::nullopt, "", true};
}

Reply raw_reply(std::string bytes) {
  Reply reply;
  reply.raw = std::move(bytes);
  return reply;
}

Reply cut_raw_reply(std::string bytes) {
  Reply reply = raw_reply(std::move(bytes));
  reply.close_notify = false;
  return reply;
}

// A reply takes one of three forms, tested in this order: `drop` outranks `raw`, and `raw`
// outranks the status, type and body. Fields of an outranked form are not written; `hold` can
// accompany each form.
json::Json script_json(const Script& script) {
  json::JsonObject object;
  for (const auto& [path, replies] : script) {
    json::JsonArray list;
    for (const Reply& reply : replies) {
      json::JsonObject entry;
      if (reply.drop) {
        entry.push_back({"drop", true});
      } else if (reply.raw) {
        entry.push_back({"raw", *reply.raw});
        if (!reply.close_notify) entry.push_back({"close_notify", false});
      } else {
        entry.push_back({"status", json::json_integer(reply.status)});
        // A missing content type is written as an explicit JSON null rather than left out, which
        // keeps "no header" apart from an unmentioned member.
        entry.push_back(
            {"content_type", reply.content_type ? json::Json(*reply.content_type) : json::Json()});
        // JSON strings hold text, not arbitrary bytes, so a body with a byte from 0x80 up travels
        // as base64.
        if (is_ascii(reply.body))
          entry.push_back({"body", reply.body});
        else
          entry.push_back({"body_base64", standin::encode_base64(reply.body)});
      }
      if (reply.hold_seconds > 0) entry.push_back({"hold", json::json_integer(reply.hold_seconds)});
      list.push_back(std::move(entry));
    }
    json::set(object, path, std::move(list));
  }
  return object;
}

Standin::Standin(const Script& script, std::string cert, std::string key) {
  start(script_json(script), cert, key);
}

Standin::Standin(const json::Json& script, std::string cert, std::string key) {
  start(script, cert, key);
}

void Standin::start(const json::Json& script, const std::string& cert, const std::string& key) {
  std::string script_file = dir.file("script.json");
  std::string ready_file = dir.file("ready");
  write_file(script_file, json::to_printed(script) + "\n");
  process = std::make_unique<Background>(
      std::vector<std::string>{VESTRIMO_STANDIN, "scripted", "--listen", "127.0.0.1:0", "--cert", cert,
                               "--key", key, "--script", script_file, "--log", dir.file("requests.jsonl"),
                               "--ready-file", ready_file},
      dir.file("standin.err"));
  process->wait_until([&] { return ::access(ready_file.c_str(), F_OK) == 0; }, "the stand-in");
  port = std::stoi(read_file(ready_file));
}

// Members are destroyed in reverse order of declaration: `process` stops the server first, and
// only then does `dir` remove the files it uses.
Standin::~Standin() = default;

Background::Background(std::vector<std::string> args, std::string log_file) : log(std::move(log_file)) {
  prepare_process();
  // Built before the fork: in a process with several threads, the child may find the allocator's
  // lock held by a thread that does not exist on its side.
  std::vector<char*> argv = pointers(args);
  // Made before the program starts, so that the log can be read at once.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) harness_error(system_error("cannot open " + log));
  // Linux ties the parent-death signal set below to the thread that forked, not to the whole
  // process. A Background created on a short-lived thread is therefore signalled when that thread
  // ends.
  pid = ::fork();
  if (pid < 0) harness_error(system_error("fork"));
  if (pid == 0) {
    // A test process that dies must not leave its programs behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    reset_signals();
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) child_abort("open");
    ::dup2(null_fd, 0), ::dup2(out, 1), ::dup2(out, 2);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails. execv does not search PATH, so args[0] must be a path to the
    // program.
    child_abort(argv[0]);
  }
  ::close(out);
}

Background::~Background() {
  // wait_until sets `pid` to -1 after reaping the program, and kill(-1, ...) would signal every
  // process this one may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  // This wait has no time limit, so a program run here has to end on SIGTERM.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The condition is tested before the process, so a program that gets ready and ends at once still
// counts as ready. After a timeout `pid` is kept, and the destructor stops the program.
void Background::wait_until(const std::function<bool()>& ready, const std::string& what) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // The program has been reaped and its number may be given to another process, so the
      // destructor must not signal it.
      pid = -1;
      harness_error(what + " ended before it was ready: " + read_file(log));
    }
    if (Clock::now() > deadline) harness_error(what + " did not get ready in time: " + read_file(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Socket addresses hold port and address in network byte order. Port 0 asks bind for a free one.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

// bind is given port 0, so getsockname has to read back the number that was chosen. The kernel
// completes connections up to the backlog by itself, so a client can connect here and then get no
// answer.
LoopbackListener::LoopbackListener() {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    harness_error(system_error("cannot listen on 127.0.0.1"));
  port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd >= 0) ::close(fd);
}

int free_port() {
  // The temporary listener lives until the end of the return expression, so its port is read
  // before the destructor closes the socket.
  return LoopbackListener().port;
}

// Makes a real connection and closes it at once, so the listening program sees a peer that sends
// nothing.
bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return connected;
}

std::string Standin::uri() const {
  return "https://localhost:" + std::to_string(port);
}

std::vector<json::Json> Standin::requests() const {
  std::vector<json::Json> records;
  std::string log = dir.file("requests.jsonl");
  // Without a log file no request has been recorded yet, which is an empty list and not an error.
  // Each call reads the file afresh, so later calls see later requests.
  if (::access(log.c_str(), F_OK) != 0) return records;
  std::istringstream lines(read_file(log));
  std::string line;
  while (std::getline(lines, line)) {
    json::Json record;
    json::Fault fault;
    if (!json::read_json(line, record, fault)) harness_error("bad request log line: " + line);
    records.push_back(std::move(record));
  }
  return records;
}

std::string Standin::diagnostics() const {
  // Background creates this file before the program starts, so it can be read even when nothing
  // was written.
  return read_file(dir.file("standin.err"));
}

std::optional<std::string> header(const json::Json& request, std::string_view name) {
  const json::Json* headers = request.is_object() ? json::find(request.as_object(), "headers") : nullptr;
  if (!headers || !headers->is_object()) return std::nullopt;
  // The first match with a string value wins; an entry of the same name with another kind of value
  // is passed over.
  for (const auto& [header_name, value] : headers->as_object())
    if (base::equal_ignoring_ascii_case(header_name, name) && value.is_string()) return value.as_string();
  return std::nullopt;
}

// Gives empty text for an absent member, a member that is not a string and an empty string alike,
// so the three cannot be told apart.
std::string member(const json::Json& request, std::string_view name) {
  const json::Json* value = request.is_object() ? json::find(request.as_object(), name) : nullptr;
  return value && value->is_string() ? value->as_string() : std::string();
}

EtcDir::EtcDir(std::optional<std::string> auth_key, std::optional<std::string> cert_path) {
  // Without a key the file is absent, not empty. The certs folder exists in either case, so
  // leaving out the certificate tests a missing file rather than a missing folder.
  if (auth_key) write_file(dir.file("auth.key"), *auth_key);
  if (cert_path)
    write_file(dir.file("certs/cert.pem"), read_file(*cert_path));
  else
    std::filesystem::create_directories(dir.file("certs"));
}

// The choice is made at the first call and kept, so later changes of the variable have no effect.
// An empty value counts as unset.
const std::string& client_under_test() {
  static const std::string client = [] {
    const char* chosen = std::getenv("VESTRIMO_E2E_CLIENT");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : VESTRIMO_CLIENT);
  }();
  return client;
}

Child::Child(const RunOptions& options) : time_limit_(options.time_limit) {
  prepare_process();
  std::string program = options.program.empty() ? client_under_test() : options.program;
  std::vector<std::string> args;
  // argv[0] is only what the program is told about its name; execve below runs `program`, whatever
  // `argv0` says.
  args.push_back(options.argv0.value_or(program));
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = client_environment(options);
  // All strings and arrays are finished before the fork, because reader threads of other Child
  // objects may hold the allocator's lock at that moment and the new process could then hang in an
  // allocation.
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  // This directory is what the client sees as /etc/vestrimo, so it must outlive the run; the
  // member `empty_etc_` takes it over at the end.
  std::unique_ptr<TempDir> empty_etc;
  if (!options.etc) empty_etc = std::make_unique<TempDir>();
  std::string etc = options.etc ? options.etc->path() : empty_etc->path;

  // Close-on-exec keeps other programs started meanwhile from inheriting these ends. A stray copy
  // of a write end would hide the end of input or output from the reader.
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  if ((options.input == Input::text && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      (options.error_on_terminal ? !open_terminal(err_pipe) : ::pipe2(err_pipe, O_CLOEXEC) != 0))
    harness_error(system_error("pipe"));

  pid = ::fork();
  if (pid < 0) harness_error(system_error("fork"));
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);  // its own group, so that a kill reaches what it started
    reset_signals();
    if (options.input == Input::text) {
      ::dup2(in_pipe[0], 0);
    } else if (options.input == Input::dev_null) {
      open_onto(0, "/dev/null", O_RDONLY);
    } else {
      ::close(0);
    }
    // The output pipe exists in every mode. When the child does not use it, its copies close at
    // the exec and the reader thread simply finds an empty stream.
    if (options.output == Output::pipe) {
      ::dup2(out_pipe[1], 1);
    } else if (options.output == Output::dev_full) {
      open_onto(1, "/dev/full", O_WRONLY);
    } else {
      ::close(1);
    }
    ::dup2(err_pipe[1], 2);
    // A mount namespace of its own lets every client see a different /etc/vestrimo at the same
    // time, and its mounts vanish with its last process. Creating one needs the CAP_SYS_ADMIN
    // capability.
    if (::unshare(CLONE_NEWNS) != 0) child_abort("unshare");
    // On systems where mounts are shared by default, the bind mount below would otherwise spread
    // back to the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      child_abort("mount --make-rprivate /");
    if (::mount(etc.c_str(), "/etc/vestrimo", nullptr, MS_BIND, nullptr) != 0) child_abort("mount --bind");
    // Comes before the execve, so a relative `program` is looked up from the new working
    // directory.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) child_abort("chdir");
    ::execve(program.c_str(), argv.data(), envp.data());
    child_abort("exec");
  }
  ::setpgid(pid, pid);  // also here, so that no kill comes before the child's own call
  // The parent must give up the read end, or a write after the child's end would fill the pipe
  // instead of failing with EPIPE.
  if (options.input == Input::text) {
    ::close(in_pipe[0]);
    stdin_fd_ = in_pipe[1];
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Reading in the background keeps the child from blocking on a full pipe. Each thread ends only
  // when every copy of its write end is closed, which is why the parent has just closed its own; a
  // process started by the client can hold one too.
  out_reader_ = std::thread(collect, out_pipe[0], std::ref(mutex_), std::ref(out_));
  err_reader_ = std::thread(collect, err_pipe[0], std::ref(mutex_), std::ref(err_));
  empty_etc_ = std::move(empty_etc);
}

Child::~Child() {
  if (!waited_) {
    ::kill(-pid, SIGKILL);
    wait();
  }
}

bool Child::write_stdin(std::string_view text) {
  if (stdin_fd_ < 0) return false;
  auto deadline = Clock::now() + time_limit_;
  while (!text.empty()) {
    pollfd ready{stdin_fd_, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The test for a remaining time above zero must come first: poll treats a negative timeout as
    // no limit at all.
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) == 0) return false;
    ssize_t n = ::write(stdin_fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;  // EPIPE: the child stopped reading
    // A write may take only part of the text, so the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Child::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  // Marks the descriptor as gone, so a second call does nothing. wait() calls this even when the
  // test already has.
  stdin_fd_ = -1;
}

std::string Child::out_so_far() {
  std::lock_guard lock(mutex_);
  return out_;
}

// May be called once: it reaps the child, and a second wait4 would fail and throw. The time limit
// counts from this call, so a client fed for 10 seconds under a limit of 60 can live for 70.
RunResult Child::wait() {
  RunResult result;
  close_stdin();
  auto deadline = Clock::now() + time_limit_;
  int status = 0;
  for (;;) {
    rusage usage{};
    // wait4 reports the resource usage of this child alone, where getrusage would mix in all
    // children reaped before. Linux gives ru_maxrss in kilobytes.
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      result.peak_memory_kb = usage.ru_maxrss;
      break;
    }
    if (done < 0 && errno != EINTR) harness_error(system_error("waitpid"));
    if (Clock::now() > deadline && !result.timed_out) {
      // The flag keeps the kill from being repeated; the loop goes on until the killed child has
      // been reaped.
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  waited_ = true;
  // The process may end with output still in the pipes. Joining waits until the readers have seen
  // the end, so the copies below are complete.
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
  // Only one of these applies. A killed client keeps status -1, and a normal exit keeps signal 0.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::lock_guard lock(mutex_);
  result.out = out_;
  result.err = err_;
  return result;
}

RunResult run_client(const RunOptions& options) {
  Child child(options);
  // The result is ignored on purpose: a client may rightly end before it has read all its input,
  // and the RunResult shows how it went.
  if (options.input == Input::text) child.write_stdin(options.stdin_text);
  return child.wait();
}

std::string describe(const RunResult& result) {
  // A clean run that printed ok reads: status 0, stdout "ok\n", stderr "". One stopped by the time
  // limit starts with: status -1, signal 9, timed out.
  std::string text = "status " + std::to_string(result.status);
  if (result.signal) text += ", signal " + std::to_string(result.signal);
  if (result.timed_out) text += ", timed out";
  return text + ", stdout " + quoted(result.out, 2000) + ", stderr " + quoted(result.err, 2000);
}

RealStandin::RealStandin() {
  // The key has blanks and a line end around it here but not in EtcDir, so the two match only if
  // the server ignores them when reading the file.
  write_file(dir.file("auth.key"), "  test-key\n");
  const std::string ready_file = dir.file("ready");
  process = std::make_unique<Background>(
      std::vector<std::string>{VESTRIMO_STANDIN, "serve", "--listen", "127.0.0.1:0", "--cert",
                               pki().server_cert, "--key", pki().server_key, "--auth-key",
                               dir.file("auth.key"), "--db", dir.file("store.sqlite"), "--pipe",
                               dir.file("pipe"), "--ready-file", ready_file},
      dir.file("server.log"));
  process->wait_until([&] { return ::access(ready_file.c_str(), F_OK) == 0; }, "the real-mode stand-in");
  port = std::stoi(read_file(ready_file));
}

std::string RealStandin::uri() const {
  return "https://localhost:" + std::to_string(port);
}

RunResult RealStandin::client(std::vector<std::string> args, std::string input, const EtcDir* etc) const {
  // Shared by all calls without an `etc` of their own, so it must stay unchanged; a test that
  // needs another key or certificate passes its own folder.
  static const EtcDir good_etc;
  // The address goes in front, so {"--settings"} becomes -u, the URI, --settings.
  args.insert(args.begin(), {"-u", uri()});
  return run_client(
      {.args = args, .stdin_text = std::move(input), .env = {{"TZ", "UTC"}}, .etc = etc ? etc : &good_etc});
}

std::string RealStandin::setting(const std::string& name) const {
  const RunResult run = client({"--settings"});
  json::Json reply;
  json::Fault fault;
  // Problems come back as text instead of an exception, so a comparison in a test shows what
  // happened and wait_for_lines can simply try again.
  if (!json::read_json(run.out, reply, fault) || !reply.is_object()) return "unreadable: " + describe(run);
  const json::Json* settings = json::find(reply.as_object(), "settings");
  const json::Json* value =
      settings && settings->is_object() ? json::find(settings->as_object(), name) : nullptr;
  return value ? json::to_printed(*value) : "missing: " + run.out;
}

void RealStandin::wait_for_lines(long long lines) const {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  std::string read;
  // Each round runs the client once and compares text for equality. The count must be hit exactly:
  // waiting for 5 when 6 lines are already stored runs into the deadline.
  while ((read = setting("lines_read")) != std::to_string(lines)) {
    if (Clock::now() > deadline)
      harness_error("the stand-in read " + read + " lines, not " + std::to_string(lines));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vestrimo::e2e
