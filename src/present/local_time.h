// Entry times written in the system's local time zone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "present/entry_fields.h"

namespace vestrimo::present {

// Appends `ts` (seconds since the epoch, integer or fraction) as the local
// date and time "YYYY-MM-DD<separator>HH:MM:SS", as strftime writes
// "%Y-%m-%d", the separator and "%H:%M:%S" (so a year before 1000 has fewer
// digits); a fraction names the second that contains the instant. Fails
// when `ts` is no number or beyond what local time can show.
void append_local_time(const EntryMember& ts, char separator, std::string& out);

// How many characters append_local_time writes for `ts`, with the same
// failures: 19 for the years 1000 to 9999, which it tells without a time
// zone conversion.
std::size_t local_time_length(const EntryMember& ts);

// The local zone's UTC offset as last read, and the second it was read in.
struct OffsetReading {
  long long second = -1;
  char text[8] = {};
};

// The local zone's UTC offset in force now, as "+HH:MM" or "-HH:MM" (the
// "%z" offset with a colon before the minutes). `reading` keeps it for the
// rest of the second; start from a fresh reading wherever the zone may have
// been changed. The view lives as long as `reading`.
std::string_view utc_offset_now(OffsetReading& reading);

}  // namespace vestrimo::present
