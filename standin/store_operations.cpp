/*
 * Turns API request bodies into store calls and the results into JSON reply text, and feeds
 * arriving log lines into the same store. `answer` parses the body, `dispatch` picks the operation
 * by name and method, and the operation checks its members with small helpers that throw through
 * `base::fail`; `answer` turns the exception into a failure reply. Queries read through a
 * connection per thread without a lock, while operations that touch the writer or the rule list
 * hold `write_lock`. `open_service` must run first, because it sets the path, writer, rules and
 * clock that the others use.
 */
#include "standin/store_operations.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <set>

#include "base/failure.h"
#include "base/text.h"
#include "json/printer.h"
#include "json/reader.h"
#include "json/scalar.h"
#include "standin/store.h"
#include "standin/store_line.h"

namespace vestrimo::standin {

namespace {

using json::Json;
using json::JsonArray;
using json::JsonObject;

// Most events that a query without paging returns: the newest ones.
constexpr long long kDefaultLimit = 10000;
// Most groups listed per kind in reports and metadata.
constexpr long long kGroupLimit = 1000;

double wall_clock() {
  using namespace std::chrono;
  // A duration counted in double keeps the fraction of a second; a cast to whole seconds would put
  // "now" up to a second early.
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// A read connection per server thread, opened on first use.
sqlite3* reader(Service& service) {
  // Being per thread, these need no lock. The path is kept beside the connection so that a thread
  // which turns to a service with another store reopens instead of reading the old file. The
  // returned pointer stays owned by this thread's `db`, so callers must not close it or hand it to
  // another thread.
  thread_local Db db;
  thread_local std::string path;
  if (!db || path != service.store_path) {
    db = open_store_reader(service.store_path);
    // Recorded after the open has succeeded: if that throws, the mismatch remains and the next
    // call tries again.
    path = service.store_path;
  }
  return db.get();
}

Json failure(const std::string& message) {
  return Json(JsonObject{{"success", false}, {"error", message}});
}

Json success(JsonObject members) {
  // Put at the front so that "success" is printed first, before the operation's own members.
  members.insert(members.begin(), json::JsonMember{"success", true});
  return Json(std::move(members));
}

// Gives no value for anything but a JSON integer, so the text "1" is refused here although `id_of`
// takes it. An empty result of `to_long` is passed on, and callers treat both cases as a wrong
// value.
std::optional<long long> integer_of(const Json& value) {
  if (!value.is_integer()) return std::nullopt;
  return json::to_long(value.as_integer());
}

// An integer from a JSON integer or a text of decimal digits.
std::optional<long long> id_of(const Json& value) {
  if (value.is_integer()) return integer_of(value);
  // Eighteen digits stay below 10^18, and a long long holds about 9.2 * 10^18, so the loop below
  // cannot overflow. Without the check for empty text, "" would come out as id 0.
  if (!value.is_string() || value.as_string().empty() || value.as_string().size() > 18) return std::nullopt;
  long long n = 0;
  for (char c : value.as_string()) {
    // Signs and spaces are refused too, so " 9" is not an id.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A process number in the canonical form the store keeps: digits without
// sign or leading zeros, "-" only before a number other than zero.
std::optional<std::string> pid_of(const Json& value) {
  // The number is handled as text throughout, so its length is not bounded by a machine integer.
  std::string text;
  if (value.is_integer()) {
    text = value.as_integer().digits;
  } else if (value.is_string()) {
    text = value.as_string();
  } else {
    return std::nullopt;
  }
  std::size_t pos = 0;
  bool negative = false;
  // The sign is consumed and remembered as a flag: "+0099" becomes "99" and "-7" stays "-7".
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // An empty text or a lone sign has no digits to read.
  if (pos == text.size()) return std::nullopt;
  std::string digits;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
    // A zero is dropped while no other digit has been kept, so "0099" gives "99" but "100" keeps
    // both of its zeros.
    if (!digits.empty() || text[pos] != '0') digits.push_back(text[pos]);
  }
  // Nothing but zeros was read. The sign is dropped with them, so "-0" and "000" both become "0".
  if (digits.empty()) return std::string("0");
  return negative ? "-" + digits : digits;
}

// Null both when `body` is not an object and when the name is absent, so a body of the wrong type
// looks like a missing member unless the caller checks the type first. The pointer refers into
// `body` and must not outlive it.
const Json* member(const Json& body, std::string_view name) {
  if (!body.is_object()) return nullptr;
  const Json* value = json::find(body.as_object(), name);
  return value;
}

const JsonArray& array_member(const Json& value, const std::string& name) {
  if (!value.is_array()) base::fail(name + ": expected an array");
  return value.as_array();
}

// An absent or null member and the word "begin" all mean no bound. With `now` at 1714636802,
// "yesterday" is exactly 86400 seconds less, 1714550402.
std::optional<double> time_bound(const Json* value, const std::string& name, double now) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_double()) return value->as_double();
  if (value->is_integer()) return json::double_value(value->as_integer().digits);
  if (value->is_string()) {
    const std::string& word = value->as_string();
    if (word == "now") return now;
    if (word == "begin") return std::nullopt;
    if (word == "yesterday") return now - 86400;
  }
  base::fail(name + ": expected seconds since the epoch, \"now\", \"begin\" or \"yesterday\", got " +
             json::to_printed(*value));
}

int label_code(const Json& value, const std::string& name) {
  const std::optional<long long> code = integer_of(value);
  // The range is checked on the long long, before the cast: 4294967298 would otherwise narrow to
  // the valid code 2.
  if (!code || *code < 0 || *code > 4) {
    base::fail(name + ": expected a label code 0 to 4, got " + json::to_printed(value));
  }
  return static_cast<int>(*code);
}

// A label selection: null selects every label; a code selects it; in a list
// the codes are selected and a null member (a name the client did not know)
// selects nothing more.
std::optional<std::vector<int>> label_selection(const Json* value, const std::string& name) {
  // No value and an empty list mean different things: no value leaves the filter off, while an
  // empty list matches no event. This is why [null] ends up selecting nothing rather than
  // everything.
  if (!value || value->is_null()) return std::nullopt;
  std::vector<int> codes;
  if (value->is_array()) {
    for (const Json& item : value->as_array()) {
      if (!item.is_null()) codes.push_back(label_code(item, name));
    }
  } else {
    codes.push_back(label_code(*value, name));
  }
  return codes;
}

// One bad item fails the whole list, so a caller never acts on part of it.
std::vector<long long> ids_of(const Json& value, const std::string& name) {
  std::vector<long long> ids;
  for (const Json& item : array_member(value, name)) {
    const std::optional<long long> id = id_of(item);
    if (!id) base::fail(name + ": not an event id: " + json::to_printed(item));
    ids.push_back(*id);
  }
  return ids;
}

std::vector<std::string> texts_of(const Json& value, const std::string& name) {
  std::vector<std::string> texts;
  for (const Json& item : array_member(value, name)) {
    if (!item.is_string()) base::fail(name + ": expected texts, got " + json::to_printed(item));
    texts.push_back(item.as_string());
  }
  return texts;
}

// The event selection that a query, metadata or report body describes.
EventFilter event_filter(const Json& body, double now) {
  if (!body.is_object()) base::fail("the request body must be a JSON object");
  EventFilter f;
  // Both bounds are worked out from the same `now`, so "yesterday" and "now" in one request lie
  // exactly one day apart.
  f.start = time_bound(member(body, "start"), "start", now);
  f.stop = time_bound(member(body, "stop"), "stop", now);
  if (const Json* v = member(body, "ids"); v && !v->is_null()) f.ids = ids_of(*v, "ids");
  // Each number is brought to the canonical form before it reaches the filter, since "+0099" would
  // not equal the stored "99" as text.
  if (const Json* v = member(body, "pids"); v && !v->is_null()) {
    std::vector<std::string> pids;
    for (const Json& item : array_member(*v, "pids")) {
      const std::optional<std::string> pid = pid_of(item);
      if (!pid) base::fail("pids: not a process id: " + json::to_printed(item));
      pids.push_back(*pid);
    }
    f.pids = std::move(pids);
  }
  if (const Json* v = member(body, "search"); v && !v->is_null()) {
    if (!v->is_string()) base::fail("search: expected a text");
    // An empty text leaves the search unset, so it acts like no search, and `run_query` then does
    // not blame a store failure on the search.
    if (!v->as_string().empty()) f.search = v->as_string();
  }
  if (const Json* v = member(body, "hosts"); v && !v->is_null()) f.hosts = texts_of(*v, "hosts");
  if (const Json* v = member(body, "procs"); v && !v->is_null()) f.procs = texts_of(*v, "procs");
  f.labels = label_selection(member(body, "labels"), "labels");
  f.relabels = label_selection(member(body, "relabel"), "relabel");
  if (const Json* v = member(body, "state"); v && !v->is_null()) {
    // An empty result must be refused here, because an unset `state` means no filter and the query
    // would quietly return more than was asked for.
    f.state = integer_of(*v);
    if (!f.state) base::fail("state: expected an integer");
  }
  return f;
}

Json ts_json(double ts) {
  // Whole stamps go out as JSON integers. The bound lies just under 2^53, up to which a double
  // holds each whole number exactly, and far inside the range of long long, so the cast loses
  // nothing. Fractions and larger values stay doubles.
  if (std::floor(ts) == ts && std::fabs(ts) < 9e15) return json::json_integer(static_cast<long long>(ts));
  return Json(ts);
}

// A rule's label takes precedence over the keyword label, and "kind" tells which of the two is
// shown. A relabel is reported beside them and does not replace "label". The pid is printed from
// its stored digits without a conversion to a machine integer.
Json entry_json(const EventRow& row) {
  const int label = row.filter_label.value_or(row.label);
  return Json(JsonObject{
      {"label", label_name(label)},
      {"relabel", row.relabel ? Json(label_name(*row.relabel)) : Json(nullptr)},
      {"kind", row.filter_label ? "filter" : "keyword"},
      {"ts", ts_json(row.ts)},
      {"host", row.host},
      {"proc", row.proc},
      {"pid", Json(json::JsonInteger{row.pid})},
      {"text", row.text},
      {"count", json::json_integer(row.count)},
      {"id", json::json_integer(row.id)},
  });
}

Json rule_json(const FilterRule& rule) {
  return Json(JsonObject{{"id", json::json_integer(rule.id)},
                         {"pattern", rule.pattern},
                         {"label", json::json_integer(rule.label)},
                         {"field", field_name(rule.field)}});
}

Json rules_json(const std::vector<FilterRule>& rules) {
  JsonArray list;
  for (const FilterRule& rule : rules) list.push_back(rule_json(rule));
  return Json(std::move(list));
}

// Counts per group as an object; label codes are merged under their names.
Json groups_json(const std::vector<std::pair<std::string, long long>>& groups, bool labels) {
  JsonObject counts;
  for (const auto& [key, n] : groups) {
    const std::string name = labels ? label_name(std::stoi(key)) : key;
    Json* existing = json::find(counts, name);
    long long total = n;
    // When two codes share a name, the earlier count is carried into the new value: 5 and then 2
    // under one name give 7.
    if (existing) total += json::to_long(existing->as_integer()).value_or(0);
    json::set(counts, name, json::json_integer(total));
  }
  return Json(std::move(counts));
}

// Refusing values below 1 is what lets `run_query` divide by the count and keeps its offset from
// going negative.
std::optional<long long> paging_member(const Json& body, std::string_view name) {
  const Json* v = member(body, name);
  if (!v || v->is_null()) return std::nullopt;
  const std::optional<long long> n = integer_of(*v);
  if (!n || *n < 1) base::fail(std::string(name) + ": expected a whole number of at least 1");
  return n;
}

Json run_query(Service& service, const Json& body) {
  const EventFilter filter = event_filter(body, service.now());
  const std::optional<long long> page = paging_member(body, "page");
  const std::optional<long long> count = paging_member(body, "count");
  sqlite3* db = reader(service);
  std::vector<EventRow> rows;
  long long total = 0;
  // Dividing rather than multiplying keeps the check itself from overflowing, and it bounds the
  // product below by 2^40. With a count of 2 the highest page is 2^39; a count above 2^40 makes
  // the quotient 0, so even page 1 is refused.
  if (page && count && *page > (1LL << 40) / *count) base::fail("page: beyond the last event");
  try {
    total = count_events(db, filter);
    // Paging needs both members; with one alone the query falls back to the unpaged form. Pages
    // count from 1, so page 3 with a count of 2 starts at offset 4.
    if (page && count) {
      rows = find_events(db, filter, *count, (*page - 1) * *count, false, total);
    } else {
      rows = find_events(db, filter, kDefaultLimit, 0, true, total);
    }
  } catch (const base::Failure& e) {
    // With a search, SQLite's complaint is about the search's syntax.
    if (filter.search) base::fail("search: " + std::string(e.what()));
    // Without a search the failure passes on unchanged, for `answer` to report.
    throw;
  }
  JsonArray entries;
  for (const EventRow& row : rows) entries.push_back(entry_json(row));
  JsonObject metadata{{"total", json::json_integer(total)},
                      {"returned", json::json_integer(static_cast<long long>(rows.size()))}};
  if (page && count) {
    json::set(metadata, "page", json::json_integer(*page));
    json::set(metadata, "count", json::json_integer(*count));
  } else {
    // With 12000 matching events and the default limit of 10000 rows this is true. A paged reply
    // carries the page and count instead, from which the client can tell how far it has got.
    json::set(metadata, "truncated", total > static_cast<long long>(rows.size()));
  }
  return success(
      {{"entries", Json(std::move(entries))}, {"metadata", Json(std::move(metadata))}, {"new_model", false}});
}

// The total is counted apart from the groups, which stop at `kGroupLimit`, so with more hosts than
// that the host counts can add up to less than the total.
Json run_metadata(Service& service, const Json& body) {
  const EventFilter filter = event_filter(body, service.now());
  sqlite3* db = reader(service);
  JsonObject metadata{
      {"total", json::json_integer(count_events(db, filter))},
      {"labels", groups_json(count_by(db, filter, Grouping::kLabel, kGroupLimit), true)},
      {"hosts", groups_json(count_by(db, filter, Grouping::kHost, kGroupLimit), false)},
  };
  return success({{"metadata", Json(std::move(metadata))}});
}

Json run_report(Service& service, const Json& body) {
  const EventFilter filter = event_filter(body, service.now());
  sqlite3* db = reader(service);
  JsonArray top;
  for (const auto& [text, n] : count_by(db, filter, Grouping::kText, 10)) {
    top.push_back(Json(JsonObject{{"text", text}, {"count", json::json_integer(n)}}));
  }
  JsonObject report{
      {"total", json::json_integer(count_events(db, filter))},
      {"labels", groups_json(count_by(db, filter, Grouping::kLabel, kGroupLimit), true)},
      {"hosts", groups_json(count_by(db, filter, Grouping::kHost, kGroupLimit), false)},
      {"procs", groups_json(count_by(db, filter, Grouping::kProc, kGroupLimit), false)},
      {"top", Json(std::move(top))},
  };
  return success({{"report", Json(std::move(report))}});
}

// Of the body, "labels" alone is read; time bounds and other members have no effect here.
Json run_first(Service& service, const Json& body) {
  if (!body.is_object()) base::fail("the request body must be a JSON object");
  EventFilter filter;
  filter.labels = label_selection(member(body, "labels"), "labels");
  const std::vector<EventRow> rows = find_events(reader(service), filter, 1, 0);
  // Finding no event is a success with null members, so a client can tell it from a bad request.
  if (rows.empty()) return success({{"ts", nullptr}, {"id", nullptr}});
  return success({{"ts", ts_json(rows.front().ts)}, {"id", json::json_integer(rows.front().id)}});
}

Json run_mark(Service& service, const Json& body) {
  const Json* ids = member(body, "ids");
  if (!ids) base::fail("ids: missing");
  const std::vector<long long> list = ids_of(*ids, "ids");
  long long state = 1;
  if (const Json* v = member(body, "state"); v && !v->is_null()) {
    const std::optional<long long> n = integer_of(*v);
    if (!n) base::fail("state: expected an integer");
    state = *n;
  }
  // Taken after the body has been checked, so a bad request neither waits for the writer nor holds
  // it up.
  std::lock_guard lock(service.write_lock);
  return success({{"marked", json::json_integer(mark_events(service.writer.get(), list, state))}});
}

Json run_relabel(Service& service, const Json& body) {
  if (!body.is_object()) base::fail("the request body must be a JSON object");
  std::vector<std::pair<long long, std::optional<int>>> relabels;
  auto relabel_of = [](const Json& value) -> std::optional<int> {
    // Null is a valid value here: it takes an event's relabel away, while a code sets one.
    if (value.is_null()) return std::nullopt;
    return label_code(value, "relabel");
  };
  if (const Json* v = member(body, "relabels"); v && !v->is_null()) {
    if (!v->is_object()) base::fail("relabels: expected an object of event ids and label codes");
    for (const auto& [name, value] : v->as_object()) {
      // Member names in JSON are texts, so the name is wrapped as a value and goes through the
      // same id check as any other id.
      const std::optional<long long> id = id_of(Json(name));
      if (!id) base::fail("relabels: not an event id: " + name);
      relabels.emplace_back(*id, relabel_of(value));
    }
  }
  // Both forms append to one list, so a request may mix them. An id named in both appears twice,
  // with the pair from "entries" later.
  if (const Json* v = member(body, "entries"); v && !v->is_null()) {
    for (const Json& entry : array_member(*v, "entries")) {
      const Json* id = member(entry, "id");
      const std::optional<long long> n = id ? id_of(*id) : std::nullopt;
      if (!n) base::fail("entries: each entry needs an event id");
      const Json* label = member(entry, "relabel");
      // An entry without "relabel" is treated like one with null.
      relabels.emplace_back(*n, label ? relabel_of(*label) : std::nullopt);
    }
  }
  std::lock_guard lock(service.write_lock);
  return success({{"relabelled", json::json_integer(relabel_events(service.writer.get(), relabels))}});
}

// An "id" in the request is not read; the ids that clients see come from the list the store
// returns after the change. A missing or null "field" leaves the default that `FilterRule` starts
// with.
FilterRule rule_of(const Json& value) {
  if (!value.is_object()) base::fail("filters: each rule must be an object");
  FilterRule rule;
  const Json* pattern = member(value, "pattern");
  if (!pattern || !pattern->is_string() || pattern->as_string().empty()) {
    base::fail("filters: each rule needs a non-empty \"pattern\" text");
  }
  rule.pattern = pattern->as_string();
  const Json* label = member(value, "label");
  if (!label) base::fail("filters: each rule needs a \"label\"");
  rule.label = label_code(*label, "filters: label");
  if (const Json* field = member(value, "field"); field && !field->is_null()) {
    // A field that is not a text, such as 5, ends in the same error as an unknown name.
    const std::optional<RuleField> parsed =
        field->is_string() ? parse_field(field->as_string()) : std::nullopt;
    if (!parsed) base::fail("filters: field must be \"text\", \"proc\" or \"host\"");
    rule.field = *parsed;
  }
  return rule;
}

Json run_filters(Service& service, bool post, const Json& body) {
  if (!post) {
    // Reading needs the lock as well, because another thread may be assigning a new list to
    // `rules`.
    std::lock_guard lock(service.write_lock);
    return success({{"filters", rules_json(service.rules)}});
  }
  if (!body.is_object()) base::fail("the request body must be a JSON object");
  // The optional separates "not asked for" from an empty list: "filters": [] is a replacement that
  // leaves no rules, while null changes nothing.
  std::optional<std::vector<FilterRule>> replacement;
  if (const Json* v = member(body, "filters"); v && !v->is_null()) {
    replacement.emplace();
    for (const Json& item : array_member(*v, "filters")) replacement->push_back(rule_of(item));
  }
  std::optional<std::vector<long long>> removal;
  if (const Json* v = member(body, "delete"); v && !v->is_null()) removal = ids_of(*v, "delete");
  std::lock_guard lock(service.write_lock);
  sqlite3* db = service.writer.get();
  // The replacement comes first, so a "delete" in the same request applies to the ids of the new
  // list. Each call's result is assigned to `service.rules` to keep the list in memory in step
  // with the store.
  if (replacement) service.rules = replace_rules(db, *replacement);
  if (removal) service.rules = delete_rules(db, *removal);
  JsonObject reply{{"filters", rules_json(service.rules)}};
  // Stored events are labelled again when the rules were changed; a POST with neither member just
  // lists the rules and has no "labelled" in its reply.
  if (replacement || removal)
    json::set(reply, "labelled", json::json_integer(apply_rules(db, service.rules)));
  return success(std::move(reply));
}

Json run_debug_filters(Service& service, const Json& body) {
  const Json* text = member(body, "text");
  if (!text || !text->is_string()) base::fail("text: expected the message to test");
  // Host and proc are optional, and a value that is not a text counts as empty instead of failing
  // the request.
  auto optional_text = [&](std::string_view name) {
    const Json* v = member(body, name);
    return v && v->is_string() ? v->as_string() : std::string();
  };
  const std::string host = optional_text("host");
  const std::string proc = optional_text("proc");
  std::lock_guard lock(service.write_lock);
  JsonArray matching;
  std::optional<int> ruled;
  for (const FilterRule& rule : service.rules) {
    if (!rule_matches(rule, host, proc, text->as_string())) continue;
    // The first matching rule in list order decides the label. Later matches are still listed, so
    // the reply shows which rules were outranked.
    if (!ruled) ruled = rule.label;
    matching.push_back(rule_json(rule));
  }
  // The label used when no rule matches, reported separately in either case.
  const int keyword = keyword_label(text->as_string());
  return success({{"label", label_name(ruled.value_or(keyword))},
                  {"keyword_label", label_name(keyword)},
                  {"filters", Json(std::move(matching))}});
}

Json run_refresh(Service& service) {
  std::lock_guard lock(service.write_lock);
  sqlite3* db = service.writer.get();
  // Takes the rules from the store again in place of the list in memory. This has to come before
  // `apply_rules`, which works from the list it is given.
  service.rules = load_rules(db);
  const long long labelled = apply_rules(db, service.rules);
  return success(
      {{"labelled", json::json_integer(labelled)}, {"events", json::json_integer(event_count(db))}});
}

Json run_settings(Service& service) {
  const long long events = event_count(reader(service));
  long long rules = 0;
  {
    // Held just long enough to copy the size. The line counters are atomic and need no lock.
    std::lock_guard lock(service.write_lock);
    rules = static_cast<long long>(service.rules.size());
  }
  JsonObject settings{{"named_pipe", service.named_pipe},
                      {"store", service.store_path},
                      {"events", json::json_integer(events)},
                      {"lines_read", json::json_integer(service.lines_read.load())},
                      {"lines_rejected", json::json_integer(service.lines_rejected.load())},
                      {"filters", json::json_integer(rules)}};
  return success({{"settings", Json(std::move(settings))}});
}

Json run_tokenize(const Json& body) {
  const Json* text = member(body, "text");
  if (!text || !text->is_string()) base::fail("text: expected the line to tokenize");
  // Filled in step, so the token at an index belongs to the word at the same index.
  JsonArray words, tokens;
  for (const std::string& word : index_words(text->as_string())) {
    tokens.push_back(json::json_integer(token_number(word)));
    words.push_back(word);
  }
  return success({{"words", Json(std::move(words))}, {"tokens", Json(std::move(tokens))}});
}

// The digest list can hold millions of texts, so its reply is written
// directly rather than built as a JSON value first.
std::string hashes_reply(Service& service) {
  std::string reply = "{\"success\": true, \"hashes\": ";
  const std::string digests = digests_json(reader(service));
  // An empty list would make a client end its import before reading any
  // line, so an empty store names one digest that no line can have: the
  // digest of the empty text, which is never a normal form.
  reply +=
      digests == "[]" ? "[\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"]" : digests;
  // The digests are JSON text already, but the pipe's path is printed as a JSON value so that
  // quotes or backslashes in it are escaped.
  reply += ", \"named_pipe\": " + json::to_printed(Json(service.named_pipe)) + "}";
  return reply;
}

// Name and method must both match, so a known operation with the wrong method ends in the same
// error as an unknown one. "filters" takes both methods and tells them apart itself. "hashes" is
// handled in `answer`, because its reply is text and not a `Json`.
Json dispatch(Service& service, std::string_view operation, bool post, const Json& body) {
  if (operation == "query" && post) return run_query(service, body);
  if (operation == "metadata" && post) return run_metadata(service, body);
  if (operation == "first" && post) return run_first(service, body);
  if (operation == "mark" && post) return run_mark(service, body);
  if (operation == "relabel" && post) return run_relabel(service, body);
  if (operation == "report" && post) return run_report(service, body);
  if (operation == "filters") return run_filters(service, post, body);
  if (operation == "debug_filters" && post) return run_debug_filters(service, body);
  if (operation == "refresh" && !post) return run_refresh(service);
  if (operation == "settings" && !post) return run_settings(service);
  if (operation == "tokenize" && post) return run_tokenize(body);
  base::fail("no such operation: " + std::string(post ? "POST " : "GET ") + std::string(operation));
}

}  // namespace

void open_service(Service& service, const std::string& store_path, const std::string& named_pipe) {
  service.store_path = store_path;
  service.named_pipe = named_pipe;
  // The writer is opened before the rules are loaded, since they are read through it.
  service.writer = open_store(store_path);
  service.rules = load_rules(service.writer.get());
  // A clock that the caller has set beforehand is kept, which is how tests fix the time.
  if (!service.now) service.now = wall_clock;
}

void ingest_lines(Service& service, const std::vector<std::string>& lines) {
  std::vector<LineEvent> events;
  events.reserve(lines.size());
  // Lines without an RFC 3339 stamp are timed by their arrival, to the second.
  const double now = std::floor(service.now());
  for (const std::string& line : lines) {
    // Empty lines count neither as stored nor as rejected.
    if (line.empty()) continue;
    std::optional<LineEvent> event = parse_line(line, now);
    if (event) {
      events.push_back(std::move(*event));
    } else {
      // Parsing and this atomic count happen before the lock is taken, so a large batch does not
      // hold up other writers while it is parsed.
      ++service.lines_rejected;
    }
  }
  if (events.empty()) return;
  std::lock_guard lock(service.write_lock);
  store_events(service.writer.get(), events, service.rules);
  // Added after the store call has returned, so a call that throws leaves the count as it was; the
  // exception goes on to the caller. Repeats count as lines too, so this can exceed the number of
  // events.
  service.lines_read += static_cast<long long>(events.size());
}

std::string answer(Service& service, std::string_view operation, bool post, std::string_view body) {
  try {
    if (operation == "hashes" && !post) return hashes_reply(service);
    Json request = JsonObject{};
    // A body that is empty or just white space stands for {}, so GET requests need not send one.
    if (body.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      json::Fault fault;
      if (!json::read_json(body, request, fault)) {
        return json::to_printed(failure("the request body is not JSON: " + json::describe(fault)));
      }
    }
    return json::to_printed(dispatch(service, operation, post, request));
  } catch (const std::exception& e) {
    // Failures raised by the helpers and the store end here, including those from `hashes_reply`,
    // which runs inside the same block.
    return json::to_printed(failure(e.what()));
  }
}

std::vector<std::string> index_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    const char lowered = base::lower_ascii(c);
    // Bytes from 0x80 up belong to UTF-8 characters beyond ASCII; counting them as word bytes
    // keeps such words whole. The cast is needed because they are negative where char is signed,
    // and the comparison would then fail.
    if (base::is_digit(c) || (lowered >= 'a' && lowered <= 'z') || static_cast<unsigned char>(c) >= 0x80) {
      word.push_back(lowered);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // built.
      word.clear();
    }
  }
  // A word that reaches the end of the text has no separator after it to store it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

long long token_number(std::string_view word) {
  // 32-bit FNV-1a: the same word always gets the same token number.
  unsigned int hash = 2166136261u;
  // Read as unsigned char so that bytes from 0x80 up enter the hash as 128 to 255 and are not
  // sign-extended into the upper bits.
  for (unsigned char c : word) {
    hash ^= c;
    // Unsigned multiplication wraps around by definition, which the hash relies on. The result is
    // not negative when widened to long long.
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace vestrimo::standin
