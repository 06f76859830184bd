// Differential target: query entries printed in every output form (table,
// text, csv, html, latex, syslog, and no form at all) from their JSON text as
// it came, and from the same value spelled in the printed JSON form (blanks,
// escapes and numbers written otherwise, repeated member names resolved),
// must give the very same output and the very same failure: the printers
// read what the text means, whatever its spelling. The first byte picks the
// options; the rest is the entries' JSON array.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/options.h"
#include "base/output_buffer.h"
#include "json/check.h"
#include "json/printer.h"
#include "json/reader.h"
#include "present/syslog.h"
#include "present/table.h"

using namespace vestrimo;

namespace {

struct Printed {
  std::string out;
  std::string failure;
  bool failed = false;
};

// Prints the entries of the JSON array `text` in the form of `args`.
Printed printed(std::string_view text, const base::Options& args) {
  json::Checked checked;
  json::Fault fault;
  if (!json::check_text(text, checked, fault)) std::abort();
  const present::EntryList entries{&checked, 0};
  base::OutputBuffer out(base::OutputBuffer::kNoDescriptor);
  Printed result;
  try {
    if (args.format && *args.format == "syslog") {
      present::print_syslog(entries, args, out);
    } else {
      present::print_table(entries, args, out);
    }
  } catch (const base::Failure& failure) {
    result.failed = true;
    result.failure = failure.what();
  }
  result.out = out.text;
  return result;
}

// Entries whose "count" would repeat a row very often make slow inputs,
// not findings.
bool repeats_little(const json::Json& entries) {
  for (const json::Json& entry : entries.as_array()) {
    if (!entry.is_object()) continue;
    const json::Json* count = json::find(entry.as_object(), "count");
    if (count && count->is_integer()) {
      const std::optional<long long> n = json::to_long(count->as_integer());
      if (!n || *n > 20) return false;
    }
  }
  return true;
}

base::Options options_of(std::uint8_t pick) {
  static const char* const kForms[] = {"table", "text", "csv", "html", "latex", "syslog", nullptr, "table"};
  static const long long kColumns[] = {0, 1, 7, -1};
  static const char* const kFields[] = {nullptr, "Text", "Text,Label,Text,R",
                                        "Time,PID,Proc,Host,Kind,Relabel"};
  base::Options args;
  const char* form = kForms[pick & 7];
  args.format = form ? std::optional<std::string>(form) : std::nullopt;
  args.no_color = pick & 8;
  args.columns = kColumns[(pick >> 4) & 3];
  if (const char* fields = kFields[pick >> 6]) args.fields = fields;
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("COLUMNS", "60", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const base::Options args = options_of(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  json::Json entries;
  json::Fault fault;
  if (!json::read_json(text, entries, fault) || !entries.is_array()) return 0;
  if (!repeats_little(entries)) return 0;
  const std::string respelled = json::to_printed(entries);
  const Printed as_came = printed(text, args);
  const Printed as_printed = printed(respelled, args);
  if (as_came.out != as_printed.out || as_came.failed != as_printed.failed ||
      as_came.failure != as_printed.failure) {
    std::fprintf(stderr,
                 "the spellings print differently (options %u):\nas came: %s\n%s\nrespelled: %s\n%s\n",
                 data[0], as_came.failure.c_str(), as_came.out.c_str(), as_printed.failure.c_str(),
                 as_printed.out.c_str());
    std::abort();
  }
  return 0;
}
