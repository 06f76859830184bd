// The syslog output form: one plain line per entry.
#pragma once

#include <string_view>

#include "base/options.h"
#include "base/output_buffer.h"
#include "present/entry_fields.h"

namespace vestrimo::present {

// Prints each entry as "<local time><offset now> host proc[pid]: text" to
// `out`, one entry read and printed at a time.
void print_syslog(const EntryList& entries, const base::Options& args, base::OutputBuffer& out);

}  // namespace vestrimo::present
