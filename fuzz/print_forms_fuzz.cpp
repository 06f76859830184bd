// Differential target: query entries printed in every output form (table,
// text, csv, html, latex, syslog, and no form at all) from their value tree
// and straight from their JSON text must give the very same output and the
// very same failure. The first byte picks the options; the rest is the
// entries' JSON array.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/options.h"
#include "present/syslog.h"
#include "present/table.h"
#include "json/reader.h"
#include "server/json_text.h"

using namespace vestrimo;

namespace {

// Standard output goes to a memory file for the whole run.
int output_fd = -1;

struct Printed {
  std::string out;
  std::string failure;
  bool failed = false;
};

template <typename Print>
Printed capture(const Print& print) {
  std::fflush(stdout);
  if (ftruncate(output_fd, 0) != 0 || lseek(output_fd, 0, SEEK_SET) != 0) std::abort();
  Printed printed;
  try {
    print();
  } catch (const base::Failure& failure) {
    printed.failed = true;
    printed.failure = failure.what();
  }
  std::fflush(stdout);
  struct stat info {};
  if (fstat(output_fd, &info) != 0) std::abort();
  printed.out.resize(static_cast<std::size_t>(info.st_size));
  if (pread(output_fd, printed.out.data(), printed.out.size(), 0) != info.st_size) std::abort();
  return printed;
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
  output_fd = memfd_create("print_forms_fuzz", 0);
  if (output_fd < 0 || dup2(output_fd, STDOUT_FILENO) < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const base::Options args = options_of(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  json::Json entries;
  json::Fault fault;
  if (!json::read_json(text, entries, fault) || !entries.is_array()) return 0;
  if (server::check_json_text(text) != server::TextShape::Plain || !repeats_little(entries)) return 0;

  const bool syslog = args.format && *args.format == "syslog";
  const Printed from_tree = capture([&] {
    if (syslog) {
      present::print_syslog(entries.as_array(), args);
    } else {
      present::print_table(entries.as_array(), args);
    }
  });
  const Printed from_text = capture([&] {
    if (syslog) {
      present::print_syslog(text, args);
    } else {
      present::print_table(text, args);
    }
  });
  if (from_tree.out != from_text.out || from_tree.failed != from_text.failed ||
      from_tree.failure != from_text.failure) {
    std::fprintf(stderr, "the paths differ (options %u):\ntree: %s\n%s\ntext: %s\n%s\n", data[0],
                 from_tree.failure.c_str(), from_tree.out.c_str(), from_text.failure.c_str(),
                 from_text.out.c_str());
    std::abort();
  }
  return 0;
}
