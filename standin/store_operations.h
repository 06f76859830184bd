// The stand-in's API operations over its store: each takes the request body
// and gives the reply text, {"success": true, ...} or {"success": false,
// "error": ...}; no request, however malformed, ends the server.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "standin/labels_rules.h"
#include "standin/store_sql.h"

namespace vestrimo::standin {

// Everything the operations share. The one writing connection and the rule
// list are used under `write_lock`; reads go through a connection per thread.
struct Service {
  std::string store_path;
  std::string named_pipe;
  Db writer;
  std::mutex write_lock;
  std::vector<FilterRule> rules;
  std::atomic<long long> lines_read{0};      // lines stored from the pipe
  std::atomic<long long> lines_rejected{0};  // lines of a shape the store refuses
  std::function<double()> now;               // seconds since the epoch
};

// Opens (creating) the store at `path` and loads its filter rules; `now`
// defaults to the wall clock.
void open_service(Service& service, const std::string& store_path, const std::string& named_pipe);

// Stores complete syslog lines (without line feeds) that arrived on the pipe;
// lines of the wrong shape are counted and dropped.
void ingest_lines(Service& service, const std::vector<std::string>& lines);

// Answers one API request: `operation` is the path below /api/, `post` its
// method, `body` the request body (may be empty). Returns the JSON reply text.
std::string answer(Service& service, std::string_view operation, bool post, std::string_view body);

// The words of `text` as the full-text index splits them (runs of letters and
// digits, ASCII lowered), and the token number of each word.
std::vector<std::string> index_words(std::string_view text);
long long token_number(std::string_view word);

}  // namespace vestrimo::standin
