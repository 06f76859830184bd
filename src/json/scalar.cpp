#include "json/scalar.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vestrimo::json {

double double_value(std::string_view raw) {
  double value = 0;
  if (std::from_chars(raw.data(), raw.data() + raw.size(), value).ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: strtod gives the infinity or the zero.
    value = std::strtod(std::string(raw).c_str(), nullptr);
  }
  return value;
}

}  // namespace vestrimo::json
