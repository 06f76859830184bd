/*
 * Turns parsed command-line options into members of a JSON query body, writing into an object that
 * the caller passes in, so members already there stay unless they are set again here. Running the
 * time range step before the filters puts the bounds ahead of the filters in a fresh body. Comma
 * lists become arrays of texts, while label names go through a further step that maps them to
 * codes. Input that cannot be used is either left out with a hint or ends in a base::Failure
 * thrown by a helper.
 */
#include "query/query_body.h"

#include "base/operator_notes.h"
#include "base/text.h"
#include "query/hostlist.h"
#include "query/time_bounds.h"
#include "server/labels.h"

namespace vestrimo::query {

namespace {

// Pieces stay texts, and empty ones are kept: "12,34" gives ["12", "34"] and "sshd,,cron" gives
// ["sshd", "", "cron"].
json::Json text_array(const std::vector<std::string>& texts) {
  json::JsonArray array;
  array.reserve(texts.size());
  for (const std::string& text : texts) array.emplace_back(text);
  return array;
}

json::Json code_array(const std::vector<int>& codes) {
  json::JsonArray array;
  for (int code : codes) array.push_back(json::json_integer(code));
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

json::Json label_filter(std::string_view value) {
  const std::vector<std::string> pieces = base::split_commas(value);
  // Hints come before the expansion because expand_labels throws on input such as "^info,error";
  // in the other order the user would not learn which name is unknown.
  hint_unknown_labels("-L", pieces);
  // The comma decides the shape: "error" is one piece and gives a bare 3, while "error," is two
  // pieces and gives [3, null].
  if (pieces.size() == 1) {
    const server::LabelSelection selection = server::expand_label(pieces[0]);
    switch (selection.kind) {
      case server::SelectionKind::kOneCode:
        return json::json_integer(selection.codes[0]);
      case server::SelectionKind::kCodeList:
      case server::SelectionKind::kNegationSet:
        return code_array(selection.codes);
      case server::SelectionKind::kNoValue:
        return nullptr;
    }
  }
  std::vector<json::Json> names;
  for (const std::string& piece : pieces) names.emplace_back(piece);
  return json::JsonArray(server::expand_labels(names));
}

void set_time_range(json::JsonObject& body, const base::Options& args) {
  // Tested before --web so that --all also replaces the bounds of an input document. The early
  // return leaves --begin and --end unread, so a malformed date in them does not fail here.
  if (args.all) {
    json::set(body, "start", "begin");
    json::set(body, "stop", "now");
    return;
  }
  if (args.web) return;
  if (args.begin) {
    // A text like "last week" gives nothing and only drops the bound, but "2023-02-29" throws. The
    // two bounds are not compared with each other.
    if (std::optional<json::Json> start = to_ts(*args.begin))
      json::set(body, "start", std::move(*start));
    else
      hint_left_out("-B", *args.begin);
  }
  if (args.end) {
    if (std::optional<json::Json> stop = to_ts(*args.end))
      json::set(body, "stop", std::move(*stop));
    else
      hint_left_out("-E", *args.end);
  }
}

void add_filters(json::JsonObject& body, const base::Options& args) {
  if (args.ids) json::set(body, "ids", text_array(base::split_commas(*args.ids)));
  if (args.pids) json::set(body, "pids", text_array(base::split_commas(*args.pids)));
  if (args.search) json::set(body, "search", *args.search);
  if (args.hosts) json::set(body, "hosts", text_array(expand_hostlist(*args.hosts)));
  if (args.procs) json::set(body, "procs", text_array(base::split_commas(*args.procs)));
  if (args.labels) json::set(body, "labels", label_filter(*args.labels));
  // Set whatever the options say, so a value from the input document is overwritten with null.
  json::set(body, "relabel", nullptr);
  // Presence counts, not the value: page 0 with count 0 is written, while a page without a count
  // is dropped.
  if (args.page && args.count) {
    json::set(body, "page", json::json_integer(*args.page));
    json::set(body, "count", json::json_integer(*args.count));
  }
  if (args.state) json::set(body, "state", json::json_integer(*args.state));
}

}  // namespace vestrimo::query
