// The command line of a stand-in mode: "--name value" pairs after the mode's
// name. Reading them never prints or ends anything; the mode turns a
// problem into its usage error.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vestrimo::standin {

// What a mode's arguments came to: the values by name ("--cert" and so on),
// or what is wrong with them.
struct Arguments {
  std::map<std::string, std::string, std::less<>> values;
  std::string problem;  // empty when the arguments can be used
};

// Reads `args` as "--name value" pairs; a name given twice keeps its last
// value. `problem` names the first thing wrong: a name without a value, a
// name not among `known`, or a name of `required` that is not given.
Arguments parse_arguments(const std::vector<std::string>& args, std::initializer_list<std::string_view> known,
                          std::initializer_list<std::string_view> required);

// The value given for `name`, or `fallback`.
std::string value_or(const Arguments& arguments, std::string_view name, std::string_view fallback = {});

// Writes "<program> <mode>: <problem>" and `usage` on standard error and
// returns 2, the exit status of a usage error.
int usage_error(std::string_view mode, std::string_view problem, std::string_view usage);

}  // namespace vestrimo::standin
