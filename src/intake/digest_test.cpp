#include "intake/digest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vestrimo::intake {
namespace {

TEST(Sha256Hex, MatchesKnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Repeated use of the shared digest context gives the same result.
  EXPECT_EQ(sha256_hex("abc"), sha256_hex(std::string("abc")));
}

TEST(HexDigest, OnlyLowerCaseHexOfFullLengthIsADigest) {
  const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::optional<Digest> digest = parse_hex_digest(hex);
  ASSERT_TRUE(digest);
  EXPECT_EQ(to_hex(*digest), hex);
  EXPECT_EQ(*digest, sha256("abc"));

  std::string upper = hex;
  upper[2] = 'A';  // 'a' in upper case
  const std::string kNotDigests[] = {
      upper, hex.substr(1), hex + "0", hex.substr(0, 63) + "g", hex.substr(0, 63) + " ", ""};
  for (const std::string& text : kNotDigests) EXPECT_FALSE(parse_hex_digest(text)) << text;
}

}  // namespace
// Every byte value at every place of a digest text: only the sixteen
// lower-case hex digits are read, each to its value.
TEST(ParseHexDigest, EveryByteAtEveryPlace) {
  const std::string hex = to_hex(sha256("every byte"));
  for (std::size_t place = 0; place < hex.size(); ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = hex;
      text[place] = static_cast<char>(byte);
      const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
      const std::optional<Digest> digest = parse_hex_digest(text);
      ASSERT_EQ(digest.has_value(), digit) << "byte " << byte << " at " << place;
      if (digest) {
        EXPECT_EQ(to_hex(*digest), text);
      }
    }
  }
}

}  // namespace vestrimo::intake
