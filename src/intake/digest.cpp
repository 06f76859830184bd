// The SHA-256 functions that OpenSSL 3 marks deprecated are its cheapest
// path for short inputs: measured on ~100-byte lines, SHA256_Init/Update/
// Final take about two thirds of the time of a reused EVP context with a
// fetched algorithm (which pays for the provider dispatch on every line),
// and the one-shot SHA256() fetches the algorithm anew each time. They are
// the same implementation; only the dispatch differs.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "intake/digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

#include "base/bytes.h"
#include "base/failure.h"

namespace vestrimo::intake {
namespace {

#ifdef OPENSSL_NO_DEPRECATED_3_0
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
#endif

}  // namespace

Digest sha256(std::string_view data) {
  Digest digest;
#ifndef OPENSSL_NO_DEPRECATED_3_0
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 || SHA256_Update(&context, data.data(), data.size()) != 1 ||
      SHA256_Final(digest.data(), &context) != 1) {
    base::fail("SHA-256 digest could not be computed");
  }
#else
  // Fetched once: initialising from a fetched algorithm skips the implicit
  // look-up (with its locks and reference counts) on every line.
  static EVP_MD* const algorithm = [] {
    // OpenSSL reads no configuration file (see server/tls_connection.cpp).
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
    return EVP_MD_fetch(nullptr, "SHA256", nullptr);
  }();
  thread_local std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  unsigned int length = 0;
  if (algorithm == nullptr || !context || EVP_DigestInit_ex2(context.get(), algorithm, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    base::fail("SHA-256 digest could not be computed");
  }
#endif
  return digest;
}

std::string to_hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(digest.size() * 2, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0xF];
  }
  return hex;
}

std::optional<Digest> parse_hex_digest(std::string_view hex) {
  Digest digest;
  if (hex.size() != digest.size() * 2 || !base::decode_hex(hex.data(), digest.size(), digest.data()))
    return std::nullopt;
  return digest;
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256(data));
}

}  // namespace vestrimo::intake
