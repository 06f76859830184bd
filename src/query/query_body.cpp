#include "query/query_body.h"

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

}  // namespace

server::Json label_filter(std::string_view value) {
  const std::vector<std::string> pieces = base::split_commas(value);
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
    if (std::optional<server::Json> start = to_ts(*args.begin)) server::set(body, "start", std::move(*start));
  }
  if (args.end) {
    if (std::optional<server::Json> stop = to_ts(*args.end)) server::set(body, "stop", std::move(*stop));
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
