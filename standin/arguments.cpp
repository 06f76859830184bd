/*
 * Turns a flat list of words into named option values, checking them against the mode's known and
 * required names. The first problem stops the reading and is handed back as text in `problem`, so
 * callers check that before using value_or.
 */
#include "standin/arguments.h"

#include <algorithm>
#include <cstdio>

#include "base/failure.h"

namespace vestrimo::standin {

Arguments parse_arguments(const std::vector<std::string>& args, std::initializer_list<std::string_view> known,
                          std::initializer_list<std::string_view> required) {
  Arguments arguments;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& name = args[i];
    // The name is checked before its value, so a lone unknown name is reported as unknown, not as
    // lacking a value.
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      arguments.problem = "unknown option " + name;
      return arguments;
    }
    if (i + 1 >= args.size()) {
      arguments.problem = "option " + name + " needs a value";
      return arguments;
    }
    arguments.values[name] = args[i + 1];
  }
  for (std::string_view name : required) {
    if (!arguments.values.contains(name)) {
      arguments.problem = "option " + std::string(name) + " is required";
      return arguments;
    }
  }
  return arguments;
}

std::string value_or(const Arguments& arguments, std::string_view name, std::string_view fallback) {
  const auto found = arguments.values.find(name);
  return found == arguments.values.end() ? std::string(fallback) : found->second;
}

int usage_error(std::string_view mode, std::string_view problem, std::string_view usage) {
  // A string_view need not end with a NUL, so each is printed by "%.*s" with its length.
  std::fprintf(stderr, "%s %.*s: %.*s\n%.*s", base::program_name.c_str(), static_cast<int>(mode.size()),
               mode.data(), static_cast<int>(problem.size()), problem.data(), static_cast<int>(usage.size()),
               usage.data());
  return 2;
}

}  // namespace vestrimo::standin
