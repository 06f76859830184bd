// The credential and trust certificate of a run: taken from the input
// document's _meta, the --auth file or the fixed paths; a certificate text
// from _meta goes to an owner-only temporary file that the run removes.
#include "cli/credentials.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/failure.h"
#include "base/utf8.h"
#include "cli/process_guard.h"
#include "cli/signal_cleanup.h"

namespace vestrimo::cli {

namespace {

std::string system_reason() {
  return std::strerror(errno);
}

// Reads the whole stream and closes it, also when reading fails. A source
// larger than any key could be (a log file, /dev/zero) is refused as soon as
// it passes the limit; the message names the source, never its content.
std::string read_and_close(std::FILE* stream, const std::string& name) {
  std::string content;
  char buffer[4096];
  std::size_t got = 0;
  while (content.size() <= kMaxKeyFileBytes && (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
    content.append(buffer, got);
  const bool failed = std::ferror(stream) != 0;
  const std::string reason = failed ? system_reason() : "";
  std::fclose(stream);
  // "-a -" closed standard input: its descriptor must not go to a file that
  // is opened later.
  if (stream == stdin) reserve_standard_descriptors();
  if (failed) base::fail("cannot read the API key from " + name + ": " + reason);
  if (content.size() > kMaxKeyFileBytes)
    base::fail("the API key file " + name + " is larger than " + std::to_string(kMaxKeyFileBytes / 1024) +
               " KiB; it cannot hold an API key");
  return content;
}

// Unicode White_Space, as UTF-8 sequences, for trimming the key file.
bool whitespace_at(std::string_view text, std::size_t pos, bool backwards, std::size_t& length) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  const char c = backwards ? text[pos - 1] : text[pos];
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  for (std::string_view space : kMultiByte) {
    const bool match = backwards ? text.substr(0, pos).ends_with(space) : text.substr(pos).starts_with(space);
    if (match) {
      length = space.size();
      return true;
    }
  }
  return false;
}

std::string non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : "";
}

// The directories tried for the temporary certificate file, in order.
std::vector<std::string> temporary_directories() {
  std::vector<std::string> directories;
  for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) {
    std::string value = non_empty_env(variable);
    if (!value.empty()) directories.push_back(std::move(value));
  }
  for (const char* fixed : {"/tmp", "/var/tmp", "/usr/tmp"}) directories.emplace_back(fixed);
  std::unique_ptr<char, decltype(&std::free)> working(getcwd(nullptr, 0), &std::free);
  directories.emplace_back(working ? working.get() : ".");
  return directories;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string trim_whitespace(std::string_view text) {
  std::size_t begin = 0, end = text.size(), length = 0;
  while (begin < end && whitespace_at(text, begin, false, length)) begin += length;
  while (end > begin && whitespace_at(text, end, true, length)) end -= length;
  return std::string(text.substr(begin, end - begin));
}

std::string create_temporary_certificate(std::string_view pem) {
  std::string reasons;
  for (const std::string& directory : temporary_directories()) {
    std::string path = directory + (directory.ends_with('/') ? "" : "/") + "vestrimo-cert-XXXXXX.pem";
    int fd = -1;
    // mkostemps: a new unique name, O_CREAT | O_EXCL, mode 0600; recorded
    // for removal on a signal before any signal can come in between.
    with_ending_signals_held([&] {
      fd = mkostemps(path.data(), 4, O_CLOEXEC);
      if (fd >= 0) remove_on_signal(path);
    });
    if (fd < 0) {
      reasons += "\n  " + directory + ": " + system_reason();
      continue;
    }
    const bool written = write_all(fd, pem);
    const std::string write_reason = written ? "" : system_reason();
    const bool closed = close(fd) == 0;
    if (written && closed) return path;
    const std::string reason = !written ? write_reason : system_reason();
    with_ending_signals_held([&] {
      forget_on_signal();
      unlink(path.c_str());
    });
    base::fail("cannot write the temporary certificate file " + path + ": " + reason);
  }
  base::fail("cannot create a temporary certificate file in any of these directories:" + reasons);
}

Credentials resolve_credentials(const base::Options& args, const json::Json& meta) {
  Credentials credentials;
  const json::Json* auth = meta.is_object() ? json::find(meta.as_object(), "auth") : nullptr;
  const json::Json* cert = meta.is_object() ? json::find(meta.as_object(), "cert") : nullptr;
  if (auth && !auth->is_null()) {
    if (!auth->is_string()) base::fail("\"auth\" in \"_meta\" must be a text");
    credentials.auth = auth->as_string();
  } else {
    std::string source = args.auth_path == "-" ? "standard input" : args.auth_path;
    std::FILE* stream = args.auth;
    if (!stream) {
      source = kDefaultAuthPath;
      stream = std::fopen(kDefaultAuthPath, "r");
      if (!stream)
        base::fail(std::string("cannot open the API key file ") + kDefaultAuthPath + ": " + system_reason());
    }
    const std::string content = read_and_close(stream, source);
    if (!base::valid_utf8(content)) base::fail("the API key in " + source + " is not valid UTF-8 text");
    credentials.auth = trim_whitespace(content);
  }
  if (cert && !cert->is_null()) {
    if (!cert->is_string()) base::fail("\"cert\" in \"_meta\" must be a text");
    credentials.cert = create_temporary_certificate(cert->as_string());
    credentials.cleanup = true;
  } else {
    credentials.cert = kDefaultCertPath;
  }
  return credentials;
}

void remove_temporary_certificate(Credentials& credentials) {
  if (!credentials.cleanup) return;
  credentials.cleanup = false;
  bool removed = false;
  with_ending_signals_held([&] {
    forget_on_signal();
    removed = unlink(credentials.cert.c_str()) == 0;
  });
  if (!removed) {
    base::fail("cannot remove the temporary certificate file " + credentials.cert + ": " + system_reason());
  }
}

std::vector<std::pair<std::string, std::string>> request_headers(const std::string& auth) {
  return {{"Authorization", "Bearer " + auth}, {"Content-Type", "application/json"}};
}

}  // namespace vestrimo::cli
