// Entry times written in the system's local time zone.
#pragma once

#include <string>

#include "server/json.h"

namespace vestrimo::present {

// The pattern of the Time column.
inline constexpr const char* kDateTimePattern = "%Y-%m-%d %H:%M:%S";

// `ts` (seconds since the epoch, integer or fraction) as local time written
// with the strftime `pattern`; a fraction names the second that contains the
// instant. Fails when `ts` is no number or beyond what local time can show.
std::string local_time_text(const server::Json& ts, const char* pattern);

// The local zone's UTC offset in force now, as "+HH:MM" or "-HH:MM".
std::string utc_offset_now();

}  // namespace vestrimo::present
