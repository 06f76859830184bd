// Feeds arbitrary bytes to the syslog normal form. A refused line is a
// normal outcome; a crash, a sanitizer report or a broken invariant is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "intake/normal_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string normal;
  try {
    normal = vestrimo::intake::normal_form(line);
  } catch (const vestrimo::base::Failure&) {
    return 0;
  }
  // The message after the first ": " and the head up to the second blank
  // pass through unchanged.
  std::size_t colon = line.find(": ");
  std::string_view text = line.substr(colon + 2);
  std::size_t host_end = line.find(' ', line.find(' ') + 1);
  if (normal.size() < text.size() || normal.compare(normal.size() - text.size(), text.size(), text) != 0) {
    std::abort();
  }
  if (normal.compare(0, host_end + 1, line.substr(0, host_end + 1)) != 0) std::abort();
  if (normal.compare(normal.size() - text.size() - 3, 3, "]: ") != 0) std::abort();
  return 0;
}
