// SHA-256 digests in their binary form. The server lists digests as hex
// texts; the import keeps them as 32 bytes and compares binary digests, which
// matches exactly the same lines as comparing the hex texts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::intake {

using Digest = std::array<unsigned char, 32>;

// SHA-256 of `data` through OpenSSL's cheapest path for short texts, as
// this runs once per imported line.
Digest sha256(std::string_view data);

// The digest as 64 lower-case hexadecimal digits.
std::string to_hex(const Digest& digest);

// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

// The digest written as `hex`, which must be exactly 64 lower-case
// hexadecimal digits; any other text (upper case included) gives nothing,
// since it can never equal a digest that the client writes.
std::optional<Digest> parse_hex_digest(std::string_view hex);

}  // namespace vestrimo::intake
