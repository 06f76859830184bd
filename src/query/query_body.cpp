#include "query/query_body.h"

#include "base/operator_notes.h"
#include "base/text.h"
#include "query/hostlist.h"
#include "query/time_bounds.h"
#include "server/labels.h"

namespace vestrimo::query {

namespace {

server::Json text_array(const std::vector<std::string>& texts) {
  server::JsonArray array;
  array.reserve(texts.size());
  for (const std::string& text : texts) array.emplace_back(text);
  return array;
}

server::Json code_array(const std::vector<int>& codes) {
  server::JsonArray array;
  for (int code : codes) array.push_back(server::json_integer(code));
  return array;
}

// At a terminal, a label name the table does not hold gets a hint: it is
// sent as null (or stops the run behind "^"), which selects nothing.
void hint_unknown_labels(const char* option, const std::vector<std::string>& pieces) {
  if (!base::notes_wanted()) return;
  std::string known;
  for (std::string_view name : server::label_names()) {
    if (name.starts_with('^')) continue;
    known += known.empty() ? "" : ", ";
    known += base::lower_ascii(name);
  }
  for (const std::string& piece : pieces) {
    if (server::expand_label(piece).kind != server::SelectionKind::kNoValue) continue;
    base::note(std::string(option) + " \"" + piece + "\": no such label. Label names: " + known +
               " (any case; ^ before a name negates it).");
  }
}

// At a terminal, a --begin/--end text that is left out of the query gets a
// hint: what was understood, and the forms that are accepted.
void hint_left_out(const char* option, const std::string& text) {
  base::note(std::string(option) + " \"" + text +
             "\" does not start with a date, so the query has no such bound. Accepted: now, begin, "
             "yesterday, YYYY-MM-DD, 'YYYY-MM-DD HH:MM' or 'YYYY-MM-DD HH:MM:SS' (local time).");
}

}  // namespace

server::Json label_filter(std::string_view value) {
  const std::vector<std::string> pieces = base::split_commas(value);
  hint_unknown_labels("-L", pieces);
  if (pieces.size() == 1) {
    const server::LabelSelection selection = server::expand_label(pieces[0]);
    switch (selection.kind) {
      case server::SelectionKind::kOneCode:
        return server::json_integer(selection.codes[0]);
      case server::SelectionKind::kCodeList:
      case server::SelectionKind::kNegationSet:
        return code_array(selection.codes);
      case server::SelectionKind::kNoValue:
        return nullptr;
    }
  }
  std::vector<server::Json> names;
  for (const std::string& piece : pieces) names.emplace_back(piece);
  return server::JsonArray(server::expand_labels(names));
}

void set_time_range(server::JsonObject& body, const base::Options& args) {
  if (args.all) {
    server::set(body, "start", "begin");
    server::set(body, "stop", "now");
    return;
  }
  if (args.web) return;
  if (args.begin) {
    if (std::optional<server::Json> start = to_ts(*args.begin))
      server::set(body, "start", std::move(*start));
    else
      hint_left_out("-B", *args.begin);
  }
  if (args.end) {
    if (std::optional<server::Json> stop = to_ts(*args.end))
      server::set(body, "stop", std::move(*stop));
    else
      hint_left_out("-E", *args.end);
  }
}

void add_filters(server::JsonObject& body, const base::Options& args) {
  if (args.ids) server::set(body, "ids", text_array(base::split_commas(*args.ids)));
  if (args.pids) server::set(body, "pids", text_array(base::split_commas(*args.pids)));
  if (args.search) server::set(body, "search", *args.search);
  if (args.hosts) server::set(body, "hosts", text_array(expand_hostlist(*args.hosts)));
  if (args.procs) server::set(body, "procs", text_array(base::split_commas(*args.procs)));
  if (args.labels) server::set(body, "labels", label_filter(*args.labels));
  server::set(body, "relabel", nullptr);
  if (args.page && args.count) {
    server::set(body, "page", server::json_integer(*args.page));
    server::set(body, "count", server::json_integer(*args.count));
  }
  if (args.state) server::set(body, "state", server::json_integer(*args.state));
}

server::JsonObject build_query_body(const base::Options& args, server::JsonObject start) {
  set_time_range(start, args);
  add_filters(start, args);
  return start;
}

}  // namespace vestrimo::query
