// The stand-in's event store: one SQLite file in WAL mode holding the events,
// a full-text index over process names and messages, and the filter rules.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/labels_rules.h"
#include "standin/store_line.h"
#include "standin/store_sql.h"

namespace vestrimo::standin {

// Opens the store at `path`, creating the file and its tables when missing.
Db open_store(const std::string& path);

// Opens a further connection to an existing store, for reading alongside the
// one connection that writes.
Db open_store_reader(const std::string& path);

struct IngestCounts {
  long long stored = 0;    // new events
  long long repeated = 0;  // events seen before: their count went up
};

// Stores `events` in one transaction: a digest seen before raises that
// event's count; a new one is labelled by the keyword rules and by `rules`.
IngestCounts store_events(sqlite3* db, const std::vector<LineEvent>& events,
                          const std::vector<FilterRule>& rules);

// Number of events in the store.
long long event_count(sqlite3* db);

// All stored digests as a JSON array of 64-digit lower-case hex texts.
std::string digests_json(sqlite3* db);

// Which events a request selects. Every member left empty selects all.
struct EventFilter {
  std::optional<double> start;  // ts >= start
  std::optional<double> stop;   // ts <= stop
  std::optional<std::vector<long long>> ids;
  std::optional<std::vector<std::string>> pids;  // canonical decimal texts
  std::optional<std::string> search;             // full-text query (FTS5 syntax)
  std::optional<std::vector<std::string>> hosts;
  std::optional<std::vector<std::string>> procs;
  std::optional<std::vector<int>> labels;    // effective label among these
  std::optional<std::vector<int>> relabels;  // operator relabel among these
  std::optional<long long> state;            // mark state
};

struct EventRow {
  long long id = 0;
  double ts = 0;
  std::string host;
  std::string proc;  // with highlight markers when a search matched it
  std::string pid;
  std::string text;  // with highlight markers when a search matched it
  long long count = 1;
  int label = 1;                    // keyword label
  std::optional<int> filter_label;  // from an operator filter rule
  std::optional<int> relabel;       // from an operator relabel
  long long marked = 0;
};

// Events that `filter` selects in time order (oldest first). `offset` events
// are skipped and at most `limit` returned; with `newest` the last `limit`
// events are taken instead (still returned oldest first). With a search, the
// matched spans of proc and text are wrapped in the highlight markers
// (base/highlight_markers.h). `selected`, the count_events of the filter
// when the caller has it, helps choose the plan.
std::vector<EventRow> find_events(sqlite3* db, const EventFilter& filter, long long limit, long long offset,
                                  bool newest = false, std::optional<long long> selected = std::nullopt);

// How many events `filter` selects.
long long count_events(sqlite3* db, const EventFilter& filter);

// What events are counted by in reports.
enum class Grouping { kLabel, kHost, kProc, kText };

// Numbers of selected events per group, largest first (labels by code),
// at most `limit` groups. Labels are effective label codes as text; for
// messages (kText) repeats count too.
std::vector<std::pair<std::string, long long>> count_by(sqlite3* db, const EventFilter& filter,
                                                        Grouping grouping, long long limit);

// Sets the mark state of the events with these ids; returns how many exist.
long long mark_events(sqlite3* db, const std::vector<long long>& ids, long long state);

// Stores operator relabels (nothing clears one); returns how many events exist.
long long relabel_events(sqlite3* db, const std::vector<std::pair<long long, std::optional<int>>>& relabels);

// The stored filter rules in id order.
std::vector<FilterRule> load_rules(sqlite3* db);

// Replaces every stored rule by `rules` (their ids are assigned anew) and
// returns the stored list.
std::vector<FilterRule> replace_rules(sqlite3* db, const std::vector<FilterRule>& rules);

// Deletes the rules with these ids and returns the remaining list.
std::vector<FilterRule> delete_rules(sqlite3* db, const std::vector<long long>& ids);

// Labels every stored event anew by `rules`; returns how many events a rule
// now labels.
long long apply_rules(sqlite3* db, const std::vector<FilterRule>& rules);

}  // namespace vestrimo::standin
