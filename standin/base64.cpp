#include "standin/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "base/failure.h"

namespace vestrimo::standin {

namespace {

// OpenSSL takes lengths as int: long input goes through in pieces, each a
// whole number of three-byte groups when encoding.
constexpr std::size_t kPiece = 3 << 20;

struct EncodeContextFree {
  void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');  // EVP_EncodeBlock ends with a NUL
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    written +=
        static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()) + written,
                                                 bytes_of(piece), static_cast<int>(piece.size())));
  }
  text.resize(written);
  return text;
}

std::string decode_base64(std::string_view text) {
  // OpenSSL's decoder would take "-" for the end of the text and drop the
  // rest unread.
  constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \t\r\n";
  if (text.find_first_not_of(kAllowed) != std::string_view::npos)
    base::fail("base64 text holds an unexpected character");
  // The streaming decoder, unlike EVP_DecodeBlock, skips white space and
  // refuses misplaced padding; each call keeps less than a group back.
  std::unique_ptr<EVP_ENCODE_CTX, EncodeContextFree> context(EVP_ENCODE_CTX_new());
  if (!context) base::fail("out of memory");
  EVP_DecodeInit(context.get());
  std::string bytes(text.size() / 4 * 3 + 80, '\0');
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  int length = 0;
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const std::string_view piece = text.substr(at, kPiece);
    if (EVP_DecodeUpdate(context.get(), out + written, &length, bytes_of(piece),
                         static_cast<int>(piece.size())) < 0) {
      base::fail("base64 text has padding before its end");
    }
    written += static_cast<std::size_t>(length);
  }
  if (EVP_DecodeFinal(context.get(), out + written, &length) < 0) {
    base::fail("base64 text does not end with a whole group");
  }
  written += static_cast<std::size_t>(length);
  bytes.resize(written);
  return bytes;
}

}  // namespace vestrimo::standin
