// One syslog line as the stand-in stores it: the pieces of its normal form
// (the same form the client computes before import), its time and digest.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::standin {

struct LineEvent {
  double ts = 0;  // seconds since the epoch
  std::string host;
  std::string proc;
  std::string pid;  // canonical decimal digits, "0" when the line names none
  std::string text;
  std::string digest;  // SHA-256 of the normal form, 32 raw bytes
};

// Seconds since the epoch of an RFC 3339 time stamp such as
// "2024-05-01T10:00:00+02:00" (fractions and "Z" allowed), or nothing for any
// other shape.
std::optional<double> rfc3339_seconds(std::string_view when);

// A traditional syslog stamp at the start of a line, "Dec 15 08:40:01" (the
// day padded with a blank or not): its time and its length in bytes.
struct TraditionalStamp {
  double seconds = 0;
  std::size_t length = 0;
};

// The traditional stamp that `line` starts with, read in the local time
// zone in the latest year that puts it no more than a day after `now` (a
// December stamp read in January is last year's); nothing for any other
// start or an impossible date.
std::optional<TraditionalStamp> traditional_stamp(std::string_view line, double now);

// The event of one line (without its line feed), timed by its RFC 3339 stamp
// or its traditional stamp (then host and process follow the stamp), and by
// `now` for any other stamp. Nothing for lines the client would refuse
// to import: not UTF-8, or not of the shape "when host proc[pid]: text".
std::optional<LineEvent> parse_line(std::string_view line, double now);

}  // namespace vestrimo::standin
