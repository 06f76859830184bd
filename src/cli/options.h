// The option set: the whole parsed command line as plain data.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vestrimo::cli {

inline constexpr const char* kDefaultUri = "https://localhost:13206";

// Options with an optional value use std::optional: absent leaves the
// default below, given with a value stores it exactly as typed, given bare
// stores no value (std::nullopt), which is not the default.
struct Options {
  std::optional<std::string> uri = std::string(kDefaultUri);
  std::FILE* auth = nullptr;  // opened while parsing; "-" is standard input
  std::string auth_path;      // the --auth value as typed, for diagnostics
  std::optional<std::string> format = std::string("table");
  std::optional<std::string> delim = std::string("\t");
  bool no_color = false;
  bool no_header = false;
  std::optional<long long> columns = 0;
  std::optional<std::string> ids;
  std::optional<std::string> search;
  bool all = false;
  std::optional<std::string> begin = std::string("yesterday");
  std::optional<std::string> end = std::string("now");
  std::optional<std::string> hosts;
  std::optional<std::string> procs;
  std::optional<std::string> pids;
  std::optional<std::string> labels;
  std::optional<std::string> fields;
  std::optional<long long> page;
  std::optional<long long> count;
  bool importer = false;
  bool tokenize = false;
  bool metadata = false;
  bool relabel = false;
  bool report = false;
  bool debug_filters = false;
  bool filter_actions = false;
  bool get_filters = false;
  bool refresh = false;
  bool wizard = false;
  bool settings = false;
  bool web = false;
  std::optional<std::string> mark;
  std::optional<std::string> first;
  std::optional<long long> state;
  bool debug = false;
};

// What parsing a command line came to: the option set, or an end of the run
// (help: status 0 and text for standard output; usage error: status 2 and
// text for standard error).
struct ParseOutcome {
  bool ok = false;
  Options options;
  int status = 0;
  std::string out;  // for standard output (help)
  std::string err;  // for standard error (usage error)
};

// Parses `args` (args[0] is the invocation name, shown as typed in usage,
// help and errors). Opens the --auth file while parsing.
ParseOutcome parse_arguments(const std::vector<std::string>& args);

// parse_arguments() on the process's command line; on help or a usage error
// it prints and ends the process itself.
Options get_arguments(int argc, char** argv);

// True when one of the bridge commands that read the input document is set.
bool has_bridge_command(const Options& options);

}  // namespace vestrimo::cli
