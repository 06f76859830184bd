// Base64 (RFC 4648, with padding) for binary bodies in scripts and logs.
#pragma once

#include <string>
#include <string_view>

namespace vestrimo::standin {

// The base64 form of `bytes`.
std::string encode_base64(std::string_view bytes);

// The bytes that `text` encodes; blanks and line breaks are ignored. Fails on
// any other character outside the alphabet or a wrong length.
std::string decode_base64(std::string_view text);

}  // namespace vestrimo::standin
