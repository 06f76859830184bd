#include "present/syslog.h"

#include <cstdio>
#include <string>

#include "present/entry_fields.h"
#include "present/local_time.h"
#include "present/style.h"
#include "server/json_reader.h"

namespace vestrimo::present {

namespace {

using server::Json;
using server::JsonObject;

// The host as shown: "-" (the syslog nil value) when missing or null.
std::string host_of(const JsonObject& entry) {
  const Json* host = server::find(entry, "host");
  if (!host || host->is_null()) return "-";
  return server::text_form(*host);
}

// Prints one entry's line.
void print_entry(const Json& item) {
  const JsonObject& entry = entry_object(item);
  std::string line = local_time_text(ts_member(entry), "%Y-%m-%dT%H:%M:%S") + utc_offset_now();
  line += ' ';
  line += host_of(entry);
  line += ' ';
  line += highlight(text_member(entry, "proc"), true, true);
  line += '[';
  line += pid_digits(entry);
  line += "]: ";
  line += highlight(text_member(entry, "text"), true, true);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

void print_syslog(const server::JsonArray& entries, const base::Options&) {
  for (const Json& item : entries) print_entry(item);
}

void print_syslog(const std::vector<std::string_view>& entry_texts, const base::Options&) {
  for (std::string_view text : entry_texts) print_entry(server::read_json_or_fail(text, "query entry"));
}

}  // namespace vestrimo::present
