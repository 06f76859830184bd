// Sample syslog data for demonstrations and benchmarks: deterministic lines
// in the RFC 3339 form "2024-05-01T10:00:00+02:00 node07 sshd[4242]: ...",
// from a cluster of Slurm-named hosts (node01..node16, gpu1..gpu4).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vestrimo::standin {

// Where a sample stream stands. The same seed always gives the same lines.
// 2024-05-01T00:00:00+02:00 as seconds since the epoch: when the sample
// starts unless told otherwise.
inline constexpr long long kSampleFirstSecond = 1714514400;

struct SampleState {
  std::uint64_t random = 0;
  long long first_second = kSampleFirstSecond;  // the time the stream starts at
  long long seconds = 0;                        // seconds after first_second
  std::vector<std::string> recent;              // the latest lines, to repeat now and then
  long long count = 0;                          // lines made so far, repeats excluded
};

// A fresh stream for `seed`, starting at `first_second` (seconds since the
// epoch). Lines come on average 1.5 seconds apart.
SampleState sample_start(std::uint64_t seed, long long first_second = kSampleFirstSecond);

// The next line, without line feed. Most are routine; a few percent carry
// warnings, errors or critical failures; about one in fifty repeats one of
// the last 16 lines exactly, as a log forwarded twice would.
std::string next_sample_line(SampleState& state);

// Writes `lines` lines of the stream for `seed` from `first_second`, each
// ended by a line feed.
void write_sample(std::FILE* out, long long lines, std::uint64_t seed,
                  long long first_second = kSampleFirstSecond);

// "vestrimo-standin sample --lines N --seed S [--start EPOCH]": prints the
// sample on standard output; returns the exit status.
int run_sample(const std::vector<std::string>& args);

}  // namespace vestrimo::standin
