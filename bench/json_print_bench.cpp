// Reads a JSON file, parses it and prints its printed form to /dev/null, and
// compares that with plainly copying the same bytes to /dev/null in the same
// run. Reports throughput, the ratio to the copy, and peak RSS against the
// input size.
//
//   bench_json_print FILE [RUNS] [tree|text]
//
// The mode "tree" (default) reads the value tree and prints it; "text"
// checks the text and prints straight from it, as a pass-through operation
// does (the "print" column then holds the check and the print).
//
// The first run is reported apart: it meets fresh memory, as the one-shot
// client does; the best run shows the same work with memory the allocator kept.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/check.h"
#include "json/printer.h"
#include "json/reader.h"

using namespace vestrimo::json;

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole file into one string of its exact size, as a reply body
// arrives whole before it is handled.
std::string read_file(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  struct stat info {};
  if (!file || fstat(fileno(file), &info) != 0) {
    std::perror(path);
    std::exit(1);
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return text;
}

void write_out(const std::string& text, std::FILE* sink) {
  std::fwrite(text.data(), 1, text.size(), sink);
  std::fflush(sink);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct PrintTimes {
  double total, read, parse, print, free;
};

// One run as the client handles a reply: read it whole, parse, drop the
// text, and write the printed form to the sink in pieces.
PrintTimes print_once(const char* path, std::FILE* sink, bool from_text) {
  Clock::time_point start = Clock::now();
  std::string text = read_file(path);
  double read = seconds_since(start);
  if (from_text) {
    Clock::time_point print_start = Clock::now();
    Checked checked;
    Fault fault;
    if (!check_text(text, checked, fault)) {
      std::fprintf(stderr, "%s: %s\n", path, describe(fault).c_str());
      std::exit(1);
    }
    vestrimo::base::OutputBuffer out(fileno(sink));
    write_checked(checked, out);
    out.flush();
    std::fflush(sink);
    double print = seconds_since(print_start);
    return {seconds_since(start), read, 0.0, print, 0.0};
  }
  Clock::time_point parse_start = Clock::now();
  Json value;
  Fault fault;
  if (!read_json(text, value, fault)) {
    std::fprintf(stderr, "%s: %s\n", path, describe(fault).c_str());
    std::exit(1);
  }
  std::string().swap(text);
  double parse = seconds_since(parse_start);
  Clock::time_point print_start = Clock::now();
  {
    vestrimo::base::OutputBuffer out(fileno(sink));
    write_json(value, out);
    out.flush();
  }
  std::fflush(sink);
  double print = seconds_since(print_start);
  Clock::time_point free_start = Clock::now();
  value = Json();
  return {seconds_since(start), read, parse, print, seconds_since(free_start)};
}

double copy_once(const char* path, std::FILE* sink) {
  Clock::time_point start = Clock::now();
  std::string text = read_file(path);
  write_out(text, sink);
  return seconds_since(start);
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RUNS] [tree|text]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool from_text = argc > 3 && std::string(argv[3]) == "text";
  std::FILE* sink = std::fopen("/dev/null", "wb");

  // The first run meets fresh memory, as the client does once per process;
  // later runs reuse the memory that the allocator kept.
  PrintTimes first = print_once(path, sink, from_text);
  PrintTimes best = first;
  for (int i = 1; i < runs; ++i) {
    PrintTimes t = print_once(path, sink, from_text);
    if (t.total < best.total) best = t;
  }
  // The copy holds only the input, so it cannot raise the peak measured here.
  long rss_peak = peak_rss_kb();
  double copy = 1e9;
  for (int i = 0; i < runs; ++i) copy = std::min(copy, copy_once(path, sink));

  double megabytes = static_cast<double>(read_file(path).size()) / 1e6;
  std::printf("input %.1f MB; copy (baseline) %.3f s, %.0f MB/s\n", megabytes, copy, megabytes / copy);
  std::printf("mode: %s\n",
              from_text ? "text (check, then print from the text)" : "tree (parse, then print)");
  std::printf("%-16s %8s %8s %8s %8s %8s %9s %9s %9s\n", "read+parse+print", "total s", "read s", "parse s",
              "print s", "free s", "MB/s", "print MB/s", "x copy");
  auto report = [&](const char* label, const PrintTimes& t) {
    std::printf("%-16s %8.3f %8.3f %8.3f %8.3f %8.3f %9.0f %9.0f %9.1f\n", label, t.total, t.read, t.parse,
                t.print, t.free, megabytes / t.total, megabytes / t.print, t.total / copy);
  };
  report("first run", first);
  report("best run", best);
  std::printf("peak RSS %.1f MB, %.2fx input (target below 4x)\n", rss_peak / 1e3,
              rss_peak / 1e3 / megabytes);
  return 0;
}
