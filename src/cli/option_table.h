// The command line as data: every option the client accepts, in the order
// of the help, with what it stores in the option set (base/options.h) and how
// the help shows it. The parser (cli/options.h) reads it, and so does the
// writer of the shell completion scripts, so that both know the same options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/options.h"

namespace vestrimo::cli {

// One option of the command line. Exactly one destination pointer is set,
// except for the automatic help option (none) and --auth (`file`).
struct OptionSpec {
  std::string_view short_name = {};  // "-u", "-nc"; empty when the option has none
  std::string_view long_name = {};   // "--uri"
  std::string_view value_name = {};  // shown in usage and help; empty for flags
  std::string help = {};             // empty for hidden options
  bool base::Options::*flag = nullptr;
  std::optional<std::string> base::Options::*text = nullptr;
  std::optional<long long> base::Options::*integer = nullptr;
  bool file = false;
  bool is_help = false;

  bool takes_value() const { return text || integer || file; }
  bool hidden() const { return help.empty(); }
};

// Every option, the automatic help first, then in the order of the help;
// hidden options (no help text) parse like the others and stand among them.
const std::vector<OptionSpec>& option_table();

// The option whose short or long form is exactly `name` ("-nc", "--uri"), or
// nullptr. Abbreviations are not looked at.
const OptionSpec* find_option(std::string_view name);

// The long options that `name` ("--form") selects: the one whose long form is
// exactly `name`, else every one whose long form starts with it, hidden ones
// included. One member names the option; none means no option is meant, and
// several mean the abbreviation is ambiguous. A `name` of two characters or
// fewer selects nothing.
std::vector<const OptionSpec*> long_options_matching(std::string_view name);

}  // namespace vestrimo::cli
