/*
 * Generates made-up syslog lines from a seeded generator and prints them. run_sample reads the
 * options, and write_sample sets up a SampleState and asks next_sample_line for one line after
 * another; that picks a time step, a severity and a machine, then joins the results of stamp and
 * message. The state passed along holds the generator, the clock and the latest lines. Every pick
 * advances the generator, so the number and order of draws decide what a seed yields.
 */
#include "standin/sample.h"

#include <array>
#include <charconv>
#include <string_view>

#include "standin/arguments.h"

namespace vestrimo::standin {

namespace {

// splitmix64: small, fast, and the same on every platform, unlike the
// standard library's distributions.
std::uint64_t next_random(std::uint64_t& state) {
  // The state moves by a fixed odd step, wrapping at 64 bits, so it passes through all 2^64 values
  // before it repeats; the lines below only scramble the copy in `z`.
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Draws a number from 0 to bound - 1. `bound` must be positive, as 0 would divide by zero.
long long pick(SampleState& s, long long bound) {
  return static_cast<long long>(next_random(s.random) % static_cast<std::uint64_t>(bound));
}

template <std::size_t N>
std::string_view pick_of(SampleState& s, const std::array<std::string_view, N>& items) {
  return items[static_cast<std::size_t>(pick(s, static_cast<long long>(N)))];
}

constexpr std::array<std::string_view, 5> kUsers = {"alice", "bob", "carol", "dave", "erin"};

// Must agree with the "+02:00" that stamp appends; the offset is fixed, with no daylight saving.
constexpr long long kOffset = 2 * 3600;

std::string two(long long n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// The local time (UTC+02:00) of `epoch` in RFC 3339 form.
std::string stamp(long long epoch) {
  long long local = epoch + kOffset;
  long long days = local / 86400;
  // Needs a local time of 0 or more: division truncates toward zero, so a negative one would give
  // a negative second of day.
  const long long second_of_day = local % 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  // Years are counted from 1 March here, which puts the leap day last, and 400 of them make 146097
  // days. Epoch 0 gives days 719468, so era 4, doe 135080, yoe 369 and doy 306.
  const long long era = days / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March on last 153 days. With doy 306, mp is 10 and the day 1, so the date is
  // 1 January.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year: 369 + 1600 + 1 = 1970.
  const long long year = yoe + era * 400 + (month <= 2);
  return std::to_string(year) + "-" + two(month) + "-" + two(day) + "T" + two(second_of_day / 3600) + ":" +
         two(second_of_day / 60 % 60) + ":" + two(second_of_day % 60) + "+02:00";
}

std::string address(SampleState& s) {
  return "10.1." + std::to_string(pick(s, 8)) + "." + std::to_string(1 + pick(s, 250));
}

std::string host(SampleState& s, bool gpu) {
  if (gpu) return "gpu" + std::to_string(1 + pick(s, 4));
  return "node" + two(1 + pick(s, 16));
}

std::string job(SampleState& s) {
  return std::to_string(400000 + pick(s, 90000));
}

// One message by severity: 0 routine, 2 warning, 3 error, 4 critical.
// Returns "proc[pid]: text" or "kernel: text" pieces as (proc part, text).
std::pair<std::string, std::string> message(SampleState& s, int severity) {
  // Both are drawn even for messages that use neither. Dropping or moving a draw changes the later
  // lines of the same seed.
  const std::string pid = std::to_string(300 + pick(s, 60000));
  const std::string user(pick_of(s, kUsers));
  // The texts of severities 2 to 4 each contain a word that keyword_label grades with the same
  // number, such as "Timed out" for 2; keep that when rewording. Routine texts contain none and
  // get 1.
  switch (severity) {
    case 4: {
      switch (pick(s, 4)) {
        case 0:
          return {"kernel", "Out of memory: Killed process " + pid +
                                " (python3) total-vm:" + std::to_string(8000000 + pick(s, 900000)) + "kB"};
        case 1:
          return {"kernel",
                  "python3[" + pid +
                      "]: segfault at 0 ip 00007f3a1c2b4e10 sp 00007ffd9e3a8f00 error 4 in libc.so.6"};
        case 2:
          return {"kernel", "kernel BUG at mm/slub.c:" + std::to_string(300 + pick(s, 200)) + "!"};
        default:
          return {"kernel", "Kernel panic - not syncing: Fatal exception in interrupt"};
      }
    }
    case 3: {
      switch (pick(s, 4)) {
        case 0:
          return {"sshd[" + pid + "]", "Failed password for invalid user admin from 203.0.113." +
                                           std::to_string(1 + pick(s, 250)) + " port " +
                                           std::to_string(1024 + pick(s, 60000)) + " ssh2"};
        case 1:
          return {"slurmd[" + pid + "]", "error: prolog failed for job " + job(s) + ": exit code 1"};
        case 2:
          return {"systemd[1]", "slurmd.service: Main process exited, code=exited, status=1/FAILURE"};
        default:
          return {"kernel", "mce: [Hardware Error]: Machine check events logged, error on CPU " +
                                std::to_string(pick(s, 64))};
      }
    }
    case 2: {
      switch (pick(s, 3)) {
        case 0:
          return {"slurmd[" + pid + "]",
                  "warning: health check took " + std::to_string(11 + pick(s, 40)) + " s"};
        case 1:
          return {"systemd[1]", "Timed out waiting for device /dev/disk/by-label/scratch."};
        default:
          return {"kernel", "nfs: server fs01 not responding, timeout, still trying"};
      }
    }
    default:
      break;
  }
  // The bound must equal the number of cases, default included: a case numbered 12 or more would
  // not be drawn.
  switch (pick(s, 12)) {
    case 0:
      return {"sshd[" + pid + "]", "Accepted publickey for " + user + " from " + address(s) + " port " +
                                       std::to_string(1024 + pick(s, 60000)) + " ssh2"};
    case 1:
      return {"sshd[" + pid + "]", "pam_unix(sshd:session): session opened for user " + user + " by (uid=0)"};
    case 2:
      return {"sshd[" + pid + "]", "Disconnected from user " + user + " " + address(s) + " port " +
                                       std::to_string(1024 + pick(s, 60000))};
    case 3:
      return {"slurmd[" + pid + "]",
              "Launching batch job " + job(s) + " for UID " + std::to_string(1001 + pick(s, 5))};
    case 4:
      return {"slurmd[" + pid + "]", "job " + job(s) + " completed with exit code 0"};
    case 5:
      return {"cron[" + pid + "]", "(root) CMD (/usr/local/sbin/health-check.sh)"};
    case 6:
      return {"cron[" + pid + "]", "(" + user + ") CMD (run-parts /etc/cron.hourly)"};
    case 7:
      return {"systemd[1]",
              "Started Session " + std::to_string(1 + pick(s, 9000)) + " of user " + user + "."};
    case 8:
      return {"systemd[1]", "Starting Daily apt upgrade and clean activities..."};
    case 9:
      return {"kernel", "eth0: link up, 25000 Mbps, full duplex"};
    case 10:
      return {"kernel", "EXT4-fs (nvme0n1p2): mounted filesystem with ordered data mode"};
    default:
      return {"systemd-logind[" + std::to_string(700 + pick(s, 50)) + "]",
              "New session " + std::to_string(1 + pick(s, 9000)) + " of user " + user + "."};
  }
}

// Reads all of `text` as a decimal number into `value`.
template <typename Number>
bool read_number(const std::string& text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters ("10x"), empty text and numbers out of range all fail. For an unsigned
  // type a minus sign fails too.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

SampleState sample_start(std::uint64_t seed, long long first_second) {
  SampleState state;
  state.random = seed;
  state.first_second = first_second;
  return state;
}

std::string next_sample_line(SampleState& s) {
  // The emptiness test comes first because pick cannot take a bound of 0. About one call in 50
  // returns an earlier line with its old time, so times may step back; the clock and the list stay
  // as they are.
  if (!s.recent.empty() && pick(s, 50) == 0) {
    return s.recent[static_cast<std::size_t>(pick(s, static_cast<long long>(s.recent.size())))];
  }
  // Moves 0 to 3 seconds on, so neighbouring lines may share a time.
  s.seconds += pick(s, 4);
  const long long roll = pick(s, 1000);
  // Of 1000 rolls, 0 to 4 are critical, 5 to 34 errors, 35 to 64 warnings and the other 935
  // routine.
  const int severity = roll < 5 ? 4 : roll < 35 ? 3 : roll < 65 ? 2 : 0;
  const bool gpu = pick(s, 5) == 0;
  const std::string machine = host(s, gpu);
  const auto [proc, text] = message(s, severity);
  std::string line = stamp(s.first_second + s.seconds) + " " + machine + " " + proc + ": " + text;
  // The last 16 lines, any of which the stream may repeat soon after.
  if (s.recent.size() < 16) {
    s.recent.push_back(line);
  } else {
    // `count` moves on with each new line once the list is full, so the slots are overwritten in
    // turn and the list stays at 16.
    s.recent[static_cast<std::size_t>(s.count++ % 16)] = line;
  }
  return line;
}

void write_sample(std::FILE* out, long long lines, std::uint64_t seed, long long first_second) {
  SampleState state = sample_start(seed, first_second);
  for (long long i = 0; i < lines; ++i) {
    const std::string line = next_sample_line(state);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
  }
}

int run_sample(const std::vector<std::string>& args) {
  static constexpr std::string_view kUsage =
      "usage: vestrimo-standin sample [--lines N] [--seed S] [--start EPOCH-SECONDS]\n";
  const Arguments arguments = parse_arguments(args, {"--lines", "--seed", "--start"}, {});
  if (!arguments.problem.empty()) return usage_error("sample", arguments.problem, kUsage);
  long long lines = 0;
  std::uint64_t seed = 0;
  if (!read_number(value_or(arguments, "--lines", "1000"), lines) || lines < 0)
    return usage_error("sample", "--lines takes a number of lines", kUsage);
  if (!read_number(value_or(arguments, "--seed", "1"), seed))
    return usage_error("sample", "--seed takes a whole number", kUsage);
  long long first_second = kSampleFirstSecond;
  // The default passes through the same parser as a given value. Refusing negative starts keeps
  // the local time that stamp divides from falling below 0.
  if (!read_number(value_or(arguments, "--start", std::to_string(kSampleFirstSecond)), first_second) ||
      first_second < 0)
    return usage_error("sample", "--start takes seconds since the epoch", kUsage);
  write_sample(stdout, lines, seed, first_second);
  // The last lines may still be in the buffer; flushing here lets a failed write show in the exit
  // status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vestrimo::standin
