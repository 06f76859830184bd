// The option set: the whole parsed command line as plain data. The parser
// (cli/options.h) fills it; every subsystem reads the fields it needs and
// nothing writes them afterwards.
//
// Field kinds:
//  - a flag is false unless the option is given;
//  - an optional text or integer has three states: the option is absent (the
//    field keeps the default written below), given with a value (the value
//    exactly as typed: no trimming, no case folding, no escapes), or given
//    bare (std::nullopt, which is not the default where the default holds a
//    value);
//  - `auth` is a stream the parser has already opened, not a path.
//
// "Read by" names the folder whose code reads the field.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::base {

// The server the client talks to unless --uri says otherwise.
inline constexpr const char* kDefaultUri = "https://localhost:13206";

// The output forms of the event query (-f/--format), and their names in the
// order its usage error lists them. Names are matched exactly: case counts.
enum class OutputForm { Text, Json, Table, Syslog, Csv, Html, Latex };
inline constexpr std::string_view kOutputFormNames[] = {"text", "json", "table", "syslog",
                                                        "csv",  "html", "latex"};

// The form that a --format value names, or nothing for no value (the
// option given bare) or a name that is none of them.
std::optional<OutputForm> output_form(const std::optional<std::string>& format);

struct Options {
  // -u/--uri: the server URI, used unchanged in every request. Bare leaves no
  // URI, and the first request fails. Read by cli (the request context).
  std::optional<std::string> uri = std::string(kDefaultUri);

  // -a/--auth: the stream the credential is read from ("-" opens standard
  // input), or nullptr. Read by cli (credentials).
  std::FILE* auth = nullptr;

  // The --auth value as typed, which names the credential's source in
  // diagnostics. Read by cli (credentials).
  std::string auth_path;

  // -f/--format: text, json, table, syslog, csv, html or latex. Read by query
  // (json and syslog are printed there) and present (the table forms).
  std::optional<std::string> format = std::string("table");

  // -d/--delimiter: what joins the cells of the text form. Read by present.
  std::optional<std::string> delim = std::string("\t");

  // -nc/--no-color: no styling in any form. Read by present.
  bool no_color = false;

  // -nh/--no-header: the text form without its header line. Read by present.
  bool no_header = false;

  // -c/--columns: the message column's width in the table form; 0 fills the
  // terminal, -1 never wraps. Read by present.
  std::optional<long long> columns = 0;

  // --ids: event ids, comma separated, sent as texts. Read by query.
  std::optional<std::string> ids;

  // -S/--search: the full-text search, sent unchanged. Read by query.
  std::optional<std::string> search;

  // -A/--all: everything from "begin" to "now", whatever --begin and --end
  // say. Read by query.
  bool all = false;

  // -B/--begin, -E/--end: the ends of the time range, a keyword or a local
  // time. Bare sends no bound. Read by query.
  std::optional<std::string> begin = std::string("yesterday");
  std::optional<std::string> end = std::string("now");

  // -H/--hosts: a host-list expression. Read by query.
  std::optional<std::string> hosts;

  // -P/--procs, --pids: process names and process IDs, comma separated,
  // sent as texts. Read by query.
  std::optional<std::string> procs;
  std::optional<std::string> pids;

  // -L/--labels: label names, comma separated. Read by query.
  std::optional<std::string> labels;

  // -F/--fields: the columns of the table forms, comma separated; no value
  // shows the default columns. Read by present.
  std::optional<std::string> fields;

  // --page, --count: pagination, sent only when both have a value. Read by
  // query.
  std::optional<long long> page;
  std::optional<long long> count;

  // --import, --tokenize: the backlog import and the tokenizer probe. Read by
  // cli (the command chain).
  bool importer = false;
  bool tokenize = false;

  // --metadata: the event query asks for the metadata of its time range
  // instead of the events. Read by query.
  bool metadata = false;

  // --relabel, --report, --debug-filters, --filter-actions, --get-filters,
  // --refresh, --wizard, --settings: the operations of the web front end.
  // Read by cli (the command chain, and the input document is read for
  // --relabel, --report, --debug-filters, --filter-actions and --wizard).
  bool relabel = false;
  bool report = false;
  bool debug_filters = false;
  bool filter_actions = false;
  bool get_filters = false;
  bool refresh = false;
  bool wizard = false;
  bool settings = false;

  // --web: the event query starts from the input document. Read by cli (the
  // document is read) and query (the query body).
  bool web = false;

  // --mark: event ids to mark, comma separated; no value or an empty one
  // marks nothing. Read by cli (the command chain) and server (the body).
  std::optional<std::string> mark;

  // --first: the label name whose first event is looked up; no value or an
  // empty one looks up nothing. Read by cli (the command chain) and query.
  std::optional<std::string> first;

  // --state: the mark state that the event query selects. Read by query.
  std::optional<long long> state;

  // --debug: the report of an input document that is not JSON shows the
  // text read. Read by server (the input document).
  bool debug = false;
};

// True when one of the bridge commands is set: --web, --relabel, --report,
// --filter-actions, --debug-filters or --wizard. Those read the input
// document from standard input; no other command does.
bool has_bridge_command(const Options& options);

}  // namespace vestrimo::base
