// UTF-8 validity of input text: standard input is read as UTF-8, and bytes
// that are not are an unexpected failure.
#pragma once

#include <string_view>

namespace vestrimo::intake {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF). Runs of ASCII are checked eight bytes at a time,
// since input lines are mostly ASCII.
bool valid_utf8(std::string_view bytes);

}  // namespace vestrimo::intake
