#include "present/syslog.h"

#include <cstdio>
#include <string>

#include "base/failure.h"
#include "present/local_time.h"
#include "present/style.h"
#include "server/json_reader.h"

namespace vestrimo::present {

namespace {

using server::Json;
using server::JsonObject;

const std::string& text_of(const JsonObject& entry, const char* key) {
  const Json* value = server::find(entry, key);
  if (!value) base::fail(std::string("query entry has no \"") + key + "\"");
  if (!value->is_string())
    base::fail(std::string("query entry's \"") + key + "\" is not text: " + server::text_form(*value));
  return value->as_string();
}

// The host as shown: "-" (the syslog nil value) when missing or null.
std::string host_of(const JsonObject& entry) {
  const Json* host = server::find(entry, "host");
  if (!host || host->is_null()) return "-";
  return server::text_form(*host);
}

// The process ID as shown: 0 when missing or null.
std::string pid_of(const JsonObject& entry) {
  const Json* pid = server::find(entry, "pid");
  if (!pid || pid->is_null()) return "0";
  if (!pid->is_integer()) base::fail("query entry's \"pid\" is not an integer: " + server::text_form(*pid));
  return pid->as_integer().digits;
}

// Prints one entry's line.
void print_entry(const Json& item) {
  if (!item.is_object()) base::fail("query entry is not an object: " + server::text_form(item));
  const JsonObject& entry = item.as_object();
  const Json* ts = server::find(entry, "ts");
  if (!ts) base::fail("query entry has no \"ts\"");
  std::string line = local_time_text(*ts, "%Y-%m-%dT%H:%M:%S") + utc_offset_now();
  line += ' ';
  line += host_of(entry);
  line += ' ';
  line += highlight(text_of(entry, "proc"), true, true);
  line += '[';
  line += pid_of(entry);
  line += "]: ";
  line += highlight(text_of(entry, "text"), true, true);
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
