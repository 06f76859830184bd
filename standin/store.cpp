/*
 * Keeps log events and filter rules in SQLite, and builds the queries that find, count, group and
 * label them. store_events adds one row per distinct digest, and a trigger puts its proc and text
 * into the full-text index. Event queries go through select_events, which turns a filter into SQL
 * text and a list of values that must be bound in the same order. The functions that change rows
 * run in in_transaction, so a batch takes effect as a whole or not at all. Changing the rules
 * leaves the labels of stored events alone until apply_rules runs.
 */
#include "standin/store.h"

#include <algorithm>
#include <unordered_map>

#include "base/highlight_markers.h"
#include "base/text.h"

namespace vestrimo::standin {

namespace {

// open_store runs this at every opening, so each statement must do nothing when its object exists.
// The full-text table stores no copy of proc and text but reads them from events by id. Its delete
// trigger passes the old values because FTS5 needs them to remove the right index entries. There
// is no update trigger, so an update of proc or text would leave the index out of step; the
// updates below change other columns only.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  ts REAL NOT NULL,
  host TEXT NOT NULL,
  proc TEXT NOT NULL,
  pid TEXT NOT NULL,
  text TEXT NOT NULL,
  digest BLOB NOT NULL UNIQUE,
  count INTEGER NOT NULL DEFAULT 1,
  label INTEGER NOT NULL,
  filter_label INTEGER,
  relabel INTEGER,
  marked INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS events_by_ts ON events(ts);
CREATE INDEX IF NOT EXISTS events_by_host ON events(host, ts);
CREATE VIRTUAL TABLE IF NOT EXISTS events_fts USING fts5(
  proc, text, content='events', content_rowid='id', columnsize=0);
CREATE TRIGGER IF NOT EXISTS events_fts_insert AFTER INSERT ON events BEGIN
  INSERT INTO events_fts(rowid, proc, text) VALUES (new.id, new.proc, new.text);
END;
CREATE TRIGGER IF NOT EXISTS events_fts_delete AFTER DELETE ON events BEGIN
  INSERT INTO events_fts(events_fts, rowid, proc, text) VALUES ('delete', old.id, old.proc, old.text);
END;
CREATE TABLE IF NOT EXISTS rules(
  id INTEGER PRIMARY KEY,
  pattern TEXT NOT NULL,
  label INTEGER NOT NULL,
  field TEXT NOT NULL);
)sql";

// The label an event counts under: an operator relabel, else a filter rule's
// label, else the keyword label.
constexpr const char* kEffectiveLabel = "COALESCE(e.relabel, e.filter_label, e.label)";

// read_row reads these columns by position, so a change of order here needs the same change there.
constexpr const char* kRowColumns =
    "e.id, e.ts, e.host, e.proc, e.pid, e.text, e.count, e.label, e.filter_label, e.relabel, e.marked";

// A WHERE clause made of fixed fragments and "?" parameters, and the values
// for them in order. Nothing of a request is ever pasted into the SQL text.
struct Selection {
  std::string from = "events e";
  // True by itself, so every condition can be appended with AND, and a filter that sets nothing
  // still gives a valid clause.
  std::string where = "1";
  std::vector<Binding> bindings;
};

void add_condition(Selection& s, const std::string& condition) {
  s.where += " AND " + condition;
}

// Adds one "?" per value, so three values give "IN (?,?,?)". An empty list becomes the condition
// "0", which matches no event; this differs from a filter that is not set, for which select_events
// does not call this at all. `column` goes into the SQL text as it is and must be a fixed name.
template <typename T>
void add_in(Selection& s, const std::string& column, const std::vector<T>& values) {
  if (values.empty()) {
    add_condition(s, "0");
    return;
  }
  std::string list;
  for (const T& value : values) {
    list += list.empty() ? "?" : ",?";
    if constexpr (std::is_same_v<T, int>) {
      s.bindings.emplace_back(static_cast<long long>(value));
    } else {
      s.bindings.emplace_back(value);
    }
  }
  add_condition(s, column + " IN (" + list + ")");
}

// How the events of a search are put in time order.
enum class SearchPlan {
  kJoin,  // every match joined with its event, then sorted: for few matches
  kWalk,  // the time index walked, each event tested against the matches:
          // for many matches, as the page fills long before the end
};

// Each step adds a condition and its values together, because values meet their question marks by
// position alone. A new filter field needs its step here and its test in selects_all, or
// count_events would ignore it.
Selection select_events(const EventFilter& f, SearchPlan plan = SearchPlan::kJoin) {
  Selection s;
  if (f.search && plan == SearchPlan::kJoin) {
    // In SQLite, CROSS JOIN fixes the order of the loops: the matches come first and each looks up
    // its event by id.
    s.from = "events_fts CROSS JOIN events e ON e.id = events_fts.rowid";
    add_condition(s, "events_fts MATCH ?");
    s.bindings.emplace_back(*f.search);
  } else if (f.search) {
    // The unary + keeps SQLite from driving the query by the id list.
    add_condition(s, "+e.id IN (SELECT rowid FROM events_fts WHERE events_fts MATCH ?)");
    s.bindings.emplace_back(*f.search);
  }
  if (f.start) {
    add_condition(s, "e.ts >= ?");
    s.bindings.emplace_back(*f.start);
  }
  if (f.stop) {
    add_condition(s, "e.ts <= ?");
    s.bindings.emplace_back(*f.stop);
  }
  if (f.ids) add_in(s, "e.id", *f.ids);
  if (f.pids) add_in(s, "e.pid", *f.pids);
  if (f.hosts) add_in(s, "e.host", *f.hosts);
  if (f.procs) add_in(s, "e.proc", *f.procs);
  if (f.labels) add_in(s, kEffectiveLabel, *f.labels);
  if (f.relabels) add_in(s, "e.relabel", *f.relabels);
  if (f.state) {
    add_condition(s, "e.marked = ?");
    s.bindings.emplace_back(*f.state);
  }
  return s;
}

// SQLite numbers parameters from 1. Callers that add a limit or an offset bind them after these,
// starting at bindings.size() + 1.
void bind_all(Statement& statement, const std::vector<Binding>& bindings, int first = 1) {
  for (std::size_t i = 0; i < bindings.size(); ++i) statement.bind(first + static_cast<int>(i), bindings[i]);
}

EventRow read_row(const Statement& q) {
  EventRow row;
  row.id = q.integer(0);
  row.ts = q.real(1);
  row.host = q.text(2);
  row.proc = q.text(3);
  row.pid = q.text(4);
  row.text = q.text(5);
  row.count = q.integer(6);
  row.label = static_cast<int>(q.integer(7));
  // NULL leaves the optional empty, so an event without a rule label stays distinct from one whose
  // label is 0.
  if (!q.is_null(8)) row.filter_label = static_cast<int>(q.integer(8));
  if (!q.is_null(9)) row.relabel = static_cast<int>(q.integer(9));
  row.marked = q.integer(10);
  return row;
}

// Wraps the matched spans of the rows' proc and text in the markers. Only
// the rows asked for are highlighted: FTS5 visits the matches within their
// id range, and the id list keeps the others out before highlight() runs.
void highlight_rows(sqlite3* db, const std::string& search, std::vector<EventRow>& rows) {
  if (rows.empty()) return;
  std::unordered_map<long long, EventRow*> by_id;
  long long low = rows.front().id, high = rows.front().id;
  std::string ids = "[";
  for (EventRow& row : rows) {
    // Points into `rows`, so the vector must not grow or be reordered until the results have been
    // copied back.
    by_id[row.id] = &row;
    low = std::min(low, row.id);
    high = std::max(high, row.id);
    if (ids.size() > 1) ids += ",";
    ids += std::to_string(row.id);
  }
  ids += "]";
  // ?1 and ?2 are numbered because both highlight calls use them. The unary + keeps SQLite from
  // using the id list to drive the query, which leaves the rowid range to FTS5. For rows 10, 12
  // and 90 the range is 10 to 90, and the list then drops the matches between them.
  Statement q(db,
              "SELECT rowid, highlight(events_fts, 0, ?1, ?2), highlight(events_fts, 1, ?1, ?2) "
              "FROM events_fts WHERE events_fts MATCH ?3 AND rowid >= ?4 AND rowid <= ?5 "
              "AND +rowid IN (SELECT value FROM json_each(?6))");
  q.bind(1, std::string(base::kOpenMarker));
  q.bind(2, std::string(base::kCloseMarker));
  q.bind(3, search);
  q.bind(4, low);
  q.bind(5, high);
  q.bind(6, ids);
  while (q.step()) {
    auto it = by_id.find(q.integer(0));
    if (it == by_id.end()) continue;
    it->second->proc = q.text(1);
    it->second->text = q.text(2);
  }
}

std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes must be unsigned: a negative char would index before the digits. E9 gives 14 and 9,
  // hence "e9".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

long long changes(sqlite3* db) {
  return sqlite3_changes64(db);
}

// The one value of a query without parameters, or nothing for NULL.
std::optional<double> single_value(sqlite3* db, const char* sql) {
  Statement q(db, sql);
  if (!q.step() || q.is_null(0)) return std::nullopt;
  return q.real(0);
}

// `filter` without the time bounds that every stored event meets, such as
// "begin" to "now": they would only cost an index scan. (min and max are
// asked apart: SQLite answers each from the index at once, not both.)
EventFilter without_idle_bounds(sqlite3* db, EventFilter filter) {
  // With events from 100 to 200, a start of 50 and a stop of 200 are both dropped, while a stop of
  // 150 stays. In an empty store min and max are NULL and both bounds go.
  if (filter.start) {
    const std::optional<double> first = single_value(db, "SELECT min(ts) FROM events");
    if (!first || *filter.start <= *first) filter.start.reset();
  }
  if (filter.stop) {
    const std::optional<double> last = single_value(db, "SELECT max(ts) FROM events");
    if (!last || *filter.stop >= *last) filter.stop.reset();
  }
  return filter;
}

// Has to test every field that select_events turns into a condition, since count_events skips the
// filter altogether when this returns true.
bool selects_all(const EventFilter& f) {
  return !f.start && !f.stop && !f.ids && !f.pids && !f.search && !f.hosts && !f.procs && !f.labels &&
         !f.relabels && !f.state;
}

long long search_matches(sqlite3* db, const std::string& search) {
  Statement q(db, "SELECT count(*) FROM events_fts WHERE events_fts MATCH ?");
  q.bind(1, search);
  q.step();
  return q.integer(0);
}

// Joining costs about one step per match; walking the time index about
// (events / matches) steps per event of the page, each step much cheaper.
SearchPlan plan_search(sqlite3* db, double matches, long long page_end) {
  // The highest id stands for the number of events. The factor 16 is how much cheaper a walking
  // step is taken to be than a join step. With 1,000,000 events and a page ending at 100, the two
  // sides meet at 2500 matches: above that the time index is walked, otherwise the matches are
  // joined.
  const double events = single_value(db, "SELECT max(id) FROM events").value_or(0);
  return matches * matches * 16 > static_cast<double>(page_end) * events ? SearchPlan::kWalk
                                                                         : SearchPlan::kJoin;
}

// Runs `body` inside one transaction, rolled back when it throws.
template <typename F>
auto in_transaction(sqlite3* db, F body) {
  // IMMEDIATE takes the write lock at once, so a conflict with another writer shows before `body`
  // has done any work. SQLite does not nest BEGIN, so `body` must not call another function that
  // uses in_transaction. It must also return a value, which is why some callers return 0.
  exec(db, "BEGIN IMMEDIATE");
  try {
    auto result = body();
    exec(db, "COMMIT");
    return result;
  } catch (...) {
    // Called directly with its result ignored, so that a failing rollback cannot replace the
    // exception being passed on.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

Db open_store(const std::string& path) {
  Db db = open_db(path, true);
  // Write-ahead logging lets readers go on while one connection writes. With it,
  // synchronous=NORMAL may lose the latest commits in a power cut but keeps the database
  // consistent. The negative cache size counts KiB, so 65536 means 64 MiB.
  exec(db.get(), "PRAGMA journal_mode=WAL");
  exec(db.get(), "PRAGMA synchronous=NORMAL");
  exec(db.get(), "PRAGMA cache_size=-65536");
  exec(db.get(), kSchema);
  return db;
}

Db open_store_reader(const std::string& path) {
  Db db = open_db(path, false);
  exec(db.get(), "PRAGMA query_only=1");
  return db;
}

IngestCounts store_events(sqlite3* db, const std::vector<LineEvent>& events,
                          const std::vector<FilterRule>& rules) {
  return in_transaction(db, [&] {
    IngestCounts counts;
    // One prepared statement serves the whole batch. When the digest is already stored, only
    // `count` goes up; the time, the text and the labels of the first copy remain.
    Statement insert(db,
                     "INSERT INTO events(ts, host, proc, pid, text, digest, label, filter_label) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT(digest) DO UPDATE SET count = count + 1 RETURNING count");
    for (const LineEvent& event : events) {
      insert.bind(1, event.ts);
      insert.bind(2, event.host);
      insert.bind(3, event.proc);
      insert.bind(4, event.pid);
      insert.bind(5, event.text);
      insert.bind_blob(6, event.digest);
      insert.bind(7, static_cast<long long>(keyword_label(event.text)));
      const std::optional<int> ruled = filter_label(rules, event.host, event.proc, event.text);
      insert.bind(8, ruled ? Binding(static_cast<long long>(*ruled)) : Binding(nullptr));
      // RETURNING gives the count after the change: 1 for a new row, 2 or more for a repeat. A
      // line that comes twice in one batch thus counts once as stored and once as repeated.
      if (insert.step() && insert.integer(0) > 1) {
        ++counts.repeated;
      } else {
        ++counts.stored;
      }
      // Runs the statement to its end before it is reset and bound to the next event.
      while (insert.step()) {
      }
      insert.reset();
    }
    return counts;
  });
}

long long event_count(sqlite3* db) {
  Statement q(db, "SELECT count(*) FROM events");
  q.step();
  return q.integer(0);
}

std::string digests_json(sqlite3* db) {
  Statement q(db, "SELECT digest FROM events");
  std::string out = "[";
  while (q.step()) {
    // The pointer is valid only until the next step or conversion of the column, so the bytes are
    // turned into hex within this pass.
    const void* blob = sqlite3_column_blob(q.handle, 0);
    const int size = sqlite3_column_bytes(q.handle, 0);
    if (out.size() > 1) out += ", ";
    out += '"';
    out += to_hex(std::string_view(static_cast<const char*>(blob), static_cast<std::size_t>(size)));
    out += '"';
  }
  out += "]";
  return out;
}

std::vector<EventRow> find_events(sqlite3* db, const EventFilter& requested, long long limit,
                                  long long offset, bool newest, std::optional<long long> selected) {
  const EventFilter filter = without_idle_bounds(db, requested);
  SearchPlan plan = SearchPlan::kJoin;
  if (filter.search) {
    const long long matches = selected ? *selected : search_matches(db, *filter.search);
    // The plan depends on where the page ends, not on its length, since skipped rows cost steps
    // too. A caller that already knows the number of matches passes it as `selected` and saves the
    // counting query.
    plan = plan_search(db, static_cast<double>(matches), std::max(0LL, offset) + limit);
  }
  const Selection s = select_events(filter, plan);
  // The id breaks ties between equal times, so the order is fixed and consecutive pages neither
  // repeat nor skip an event while the store is unchanged.
  const std::string order = newest ? "e.ts DESC, e.id DESC" : "e.ts, e.id";
  Statement q(db, std::string("SELECT ") + kRowColumns + " FROM " + s.from + " WHERE " + s.where +
                      " ORDER BY " + order + " LIMIT ? OFFSET ?");
  bind_all(q, s.bindings);
  q.bind(static_cast<int>(s.bindings.size()) + 1, limit);
  q.bind(static_cast<int>(s.bindings.size()) + 2, std::max(0LL, offset));
  std::vector<EventRow> rows;
  while (q.step()) rows.push_back(read_row(q));
  // With `newest`, the limit has to cut from the latest end, so the query runs backwards in time.
  // Turning the rows round gives the caller ascending time in both cases.
  if (newest) std::reverse(rows.begin(), rows.end());
  if (filter.search) highlight_rows(db, *filter.search, rows);
  return rows;
}

long long count_events(sqlite3* db, const EventFilter& requested) {
  const EventFilter filter = without_idle_bounds(db, requested);
  // Events are never deleted and ids are handed out in turn, so the highest
  // id is the number of events, read at once where count(*) scans an index.
  if (selects_all(filter))
    return static_cast<long long>(single_value(db, "SELECT max(id) FROM events").value_or(0));
  EventFilter others = filter;
  others.search.reset();
  // A search with no other condition is counted in the full-text index alone, without looking up a
  // single event.
  if (filter.search && selects_all(others)) return search_matches(db, *filter.search);
  const Selection s = select_events(filter);
  Statement q(db, "SELECT count(*) FROM " + s.from + " WHERE " + s.where);
  bind_all(q, s.bindings);
  q.step();
  return q.integer(0);
}

// Labels come in ascending order of label, the other groups with the largest first and ties in
// order of key. The limit therefore cuts off the highest labels in the one case and the smallest
// groups in the other.
std::vector<std::pair<std::string, long long>> count_by(sqlite3* db, const EventFilter& filter,
                                                        Grouping grouping, long long limit) {
  const Selection s = select_events(filter);
  std::string key = kEffectiveLabel;
  std::string order = "1";
  if (grouping != Grouping::kLabel) {
    key = grouping == Grouping::kHost ? "e.host" : grouping == Grouping::kProc ? "e.proc" : "e.text";
    order = "2 DESC, 1";
  }
  // Grouping by text adds up the repeats: a row with count 3 weighs 3. The other groupings count
  // stored rows, so the same row weighs 1 there.
  const std::string measure = grouping == Grouping::kText ? "sum(e.count)" : "count(*)";
  Statement q(db, "SELECT " + key + ", " + measure + " FROM " + s.from + " WHERE " + s.where +
                      " GROUP BY 1 ORDER BY " + order + " LIMIT ?");
  bind_all(q, s.bindings);
  q.bind(static_cast<int>(s.bindings.size()) + 1, limit);
  std::vector<std::pair<std::string, long long>> groups;
  while (q.step()) groups.emplace_back(q.text(0), q.integer(1));
  return groups;
}

// Returns how many updates hit a row. An unknown id adds 0, and an event already in that state
// still adds 1, because SQLite counts matched rows whether or not the value differs.
long long mark_events(sqlite3* db, const std::vector<long long>& ids, long long state) {
  return in_transaction(db, [&] {
    Statement update(db, "UPDATE events SET marked = ? WHERE id = ?");
    long long found = 0;
    for (long long id : ids) {
      update.bind(1, state);
      update.bind(2, id);
      update.step();
      found += changes(db);
      update.reset();
    }
    return found;
  });
}

long long relabel_events(sqlite3* db, const std::vector<std::pair<long long, std::optional<int>>>& relabels) {
  return in_transaction(db, [&] {
    Statement update(db, "UPDATE events SET relabel = ? WHERE id = ?");
    long long found = 0;
    for (const auto& [id, label] : relabels) {
      // An empty label writes NULL, which takes the operator's label away and lets the rule's
      // label, or else the keyword label, count again.
      update.bind(1, label ? Binding(static_cast<long long>(*label)) : Binding(nullptr));
      update.bind(2, id);
      update.step();
      found += changes(db);
      update.reset();
    }
    return found;
  });
}

std::vector<FilterRule> load_rules(sqlite3* db) {
  // The order by id is the order of precedence, since the first matching rule decides. A field
  // name that parse_field does not know is read as the text field.
  Statement q(db, "SELECT id, pattern, label, field FROM rules ORDER BY id");
  std::vector<FilterRule> rules;
  while (q.step()) {
    FilterRule rule;
    rule.id = q.integer(0);
    rule.pattern = q.text(1);
    rule.label = static_cast<int>(q.integer(2));
    rule.field = parse_field(q.text(3)).value_or(RuleField::kText);
    rules.push_back(std::move(rule));
  }
  return rules;
}

// The ids in `rules` are ignored. The table is emptied first, so the new rows are numbered from 1
// in list order, which preserves their precedence. Reading them back gives the caller the new ids.
std::vector<FilterRule> replace_rules(sqlite3* db, const std::vector<FilterRule>& rules) {
  in_transaction(db, [&] {
    exec(db, "DELETE FROM rules");
    Statement insert(db, "INSERT INTO rules(pattern, label, field) VALUES (?, ?, ?)");
    for (const FilterRule& rule : rules) {
      insert.bind(1, rule.pattern);
      insert.bind(2, static_cast<long long>(rule.label));
      insert.bind(3, field_name(rule.field));
      insert.step();
      insert.reset();
    }
    return 0;
  });
  return load_rules(db);
}

// An id that no rule has is passed over without failing. The result is the list of rules that
// remain, in order.
std::vector<FilterRule> delete_rules(sqlite3* db, const std::vector<long long>& ids) {
  in_transaction(db, [&] {
    Statement remove(db, "DELETE FROM rules WHERE id = ?");
    for (long long id : ids) {
      remove.bind(1, id);
      remove.step();
      remove.reset();
    }
    return 0;
  });
  return load_rules(db);
}

long long apply_rules(sqlite3* db, const std::vector<FilterRule>& rules) {
  return in_transaction(db, [&] {
    // Clears the old labels first, so events that no rule matches any more lose theirs. With rule
    // 1 "error" giving 3 and rule 2 "disk" giving 4, the text "disk error" is set to 4 and then to
    // 3. The transaction keeps other connections from seeing the steps between.
    exec(db, "UPDATE events SET filter_label = NULL WHERE filter_label IS NOT NULL");
    // Applied from the last rule to the first, so that the first rule that
    // matches an event has the last word, as at intake.
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
      const std::string column = rule->field == RuleField::kProc   ? "proc"
                                 : rule->field == RuleField::kHost ? "host"
                                                                   : "text";
      // A column name cannot be a parameter, so each rule gets its own statement, with one of the
      // three fixed names above. instr returns the position from 1, or 0 when the pattern does not
      // occur.
      Statement update(db, "UPDATE events SET filter_label = ? WHERE instr(lower(" + column + "), ?) > 0");
      update.bind(1, static_cast<long long>(rule->label));
      // SQLite's lower() lowers ASCII letters only, as base::lower_ascii
      // does, so intake and this update match alike.
      update.bind(2, base::lower_ascii(rule->pattern));
      update.step();
    }
    Statement q(db, "SELECT count(*) FROM events WHERE filter_label IS NOT NULL");
    q.step();
    return q.integer(0);
  });
}

}  // namespace vestrimo::standin
