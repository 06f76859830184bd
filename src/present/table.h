// The result table in its table, text, csv, html and latex forms.
#pragma once

#include <string_view>
#include <vector>

#include "base/options.h"
#include "base/output_buffer.h"
#include "present/entry_fields.h"

namespace vestrimo::present {

// The names -F/--fields selects columns by, matched exactly: Label, Kind,
// Time, Host, Proc, PID, Text, R and Relabel (R and Relabel both show the
// relabel).
std::vector<std::string_view> field_names();

// Prints `entries` (query reply entries, in order) in the form args.format
// to `out`. The text form prints each line as soon as its entry is read.
// The other forms read the entries twice: first to check every entry and to
// measure the columns (in the table form also the width budget of the
// message column, and then the messages once their wrap width is known),
// then to print; so nothing is printed when an entry fails, and no row is
// held longer than it takes to print it.
void print_table(const EntryList& entries, const base::Options& args, base::OutputBuffer& out);

// The form that print_table prints for `args`: text, table, csv, html or
// latex. Fails (unexpected) for -f given bare and for any other name, so
// that the event query can find that out before it sends anything.
base::OutputForm table_form(const base::Options& args);

}  // namespace vestrimo::present
