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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/failure.h"

namespace vestrimo::intake {
namespace {

#ifdef OPENSSL_NO_DEPRECATED_3_0
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
#endif

#ifndef __SSE2__
// The value of each lower-case hex digit, -1 for every other byte: the
// server may list millions of digests, so each is read without branches.
constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> values{};
  for (signed char& value : values) value = -1;
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<signed char>(c - 'a' + 10);
  return values;
}();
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

#ifdef __SSE2__
namespace {

// Reads 16 lower-case hex digits at `hex` into 8 bytes at `out`, sixteen
// bytes in one step; false when one of them is no such digit.
bool parse_hex16(const char* hex, unsigned char* out) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex));
  // Signed comparisons: bytes beyond ASCII are negative and fail both.
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(text, _mm_set1_epi8('9' + 1)));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(text, _mm_set1_epi8('f' + 1)));
  if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
  // '0'..'9' are 0x30..0x39 and 'a'..'f' 0x61..0x66: the low four bits,
  // plus 9 for a letter.
  const __m128i values =
      _mm_add_epi8(_mm_and_si128(text, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
  // Each 16-bit lane holds a digit pair, the first digit in its low byte.
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
  const __m128i low = _mm_srli_epi16(values, 8);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_or_si128(high, low), high));
  return true;
}

}  // namespace
#endif

std::optional<Digest> parse_hex_digest(std::string_view hex) {
  Digest digest;
  if (hex.size() != digest.size() * 2) return std::nullopt;
#ifdef __SSE2__
  // The server may list millions of digests: each is read sixteen digits
  // at a time.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!parse_hex16(hex.data() + 16 * i, digest.data() + 8 * i)) return std::nullopt;
  }
#else
  int invalid = 0;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    int high = kHexValues[static_cast<unsigned char>(hex[2 * i])];
    int low = kHexValues[static_cast<unsigned char>(hex[2 * i + 1])];
    invalid |= high | low;  // negative when either is no digit
    digest[i] = static_cast<unsigned char>(high << 4 | (low & 0xF));
  }
  if (invalid < 0) return std::nullopt;
#endif
  return digest;
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256(data));
}

}  // namespace vestrimo::intake
