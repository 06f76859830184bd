// Base64 (RFC 4648, with padding), through OpenSSL's encoder: bytes that are
// not text travel as base64 in the stand-in's scripts and request logs.
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::standin {

// The base64 form of `bytes`, on one line.
std::string encode_base64(std::string_view bytes);

// The bytes that `text` encodes; blanks and line breaks are ignored. Fails on
// any other character outside the alphabet, padding anywhere but at the end,
// or a length that is not a whole number of four-character groups.
std::string decode_base64(std::string_view text);

}  // namespace vestrimo::standin
