// The credential and the trust certificate of a run, and the temporary
// certificate file made when the input document carries a certificate.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/options.h"
#include "json/value.h"

namespace vestrimo::cli {

inline constexpr const char* kDefaultAuthPath = "/etc/vestrimo/auth.key";
inline constexpr const char* kDefaultCertPath = "/etc/vestrimo/certs/cert.pem";
// A key file (or --auth stream) larger than this is refused unread.
inline constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

struct Credentials {
  std::string auth;      // the credential
  std::string cert;      // path of the trust certificate
  bool cleanup = false;  // cert names a temporary file of this run
};

// Resolves the credential (_meta "auth", else --auth, else the default file,
// trimmed) and the trust certificate (_meta "cert" written to a new
// owner-only temporary file, else the default path). Refuses a key source
// over kMaxKeyFileBytes, one that is not UTF-8, and a _meta "auth" or "cert"
// that is neither null nor text.
Credentials resolve_credentials(const base::Options& args, const json::Json& meta);

// Removes the temporary certificate file, once; a no-op without one.
void remove_temporary_certificate(Credentials& credentials);

// `text` without leading and trailing white space (Unicode White_Space),
// the way a key file is read: "key\n" gives "key", inner blanks stay.
std::string trim_whitespace(std::string_view text);

// Writes `pem` to a new file (exclusive creation, unique name, mode 0600) in
// the first usable of $TMPDIR, $TEMP, $TMP, /tmp, /var/tmp, /usr/tmp and the
// working directory, closes it and returns its path. Until it is removed, a
// SIGTERM, SIGINT or SIGHUP that ends the run removes it first.
std::string create_temporary_certificate(std::string_view pem);

// "Authorization: Bearer <auth>" and "Content-Type: application/json".
std::vector<std::pair<std::string, std::string>> request_headers(const std::string& auth);

}  // namespace vestrimo::cli
