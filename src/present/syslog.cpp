/*
 * Writes log entries as plain lines, reading them one at a time into a reused Entry. Each line is
 * built directly at the end of the output buffer, which gets a chance to spill after every line.
 * When an entry fails, its partial line is cut off again and the failure goes on to the caller, so
 * earlier lines stay.
 */
#include "present/syslog.h"

#include <string>

#include "base/output_buffer.h"
#include "present/entry_fields.h"
#include "present/local_time.h"
#include "present/style.h"

namespace vestrimo::present {

namespace {

using Kind = EntryMember::Kind;

// Appends the host as shown: "-" (the syslog nil value) when missing or
// null.
void append_host(const Entry& entry, std::string& out) {
  const EntryMember& host = entry[Field::kHost];
  if (host.kind == Kind::kMissing || host.kind == Kind::kNull) {
    out += '-';
  } else if (host.kind == Kind::kText) {
    out += host.text;
  } else {
    out += text_form(host);
  }
}

// Appends one entry's line; fails, having appended nothing, when the entry
// lacks what the line needs.
void append_line(const Entry& entry, OffsetReading& offset, std::string& out) {
  const std::size_t start = out.size();
  try {
    append_local_time(ts_member(entry), 'T', out);
    out += utc_offset_now(offset);
    out += ' ';
    append_host(entry, out);
    out += ' ';
    // Both flags ask for plain text, so markers vanish without any green sequences.
    append_highlighted(text_member(entry, Field::kProc), true, true, out);
    out += '[';
    out += pid_digits(entry);
    out += "]: ";
    append_highlighted(text_member(entry, Field::kText), true, true, out);
    out += '\n';
  } catch (...) {
    // Cuts only back to `start`, because the buffer may still hold earlier entries' lines.
    out.resize(start);
    throw;
  }
}

}  // namespace

void print_syslog(const EntryList& entries, const base::Options&, base::OutputBuffer& out) {
  Entry entry;
  OffsetReading offset;
  // The count is not among these members: an entry with count 5 still prints once.
  constexpr FieldSet kShown = field_bit(Field::kTs) | field_bit(Field::kHost) | field_bit(Field::kProc) |
                              field_bit(Field::kPid) | field_bit(Field::kText);
  EntryReader reader = read_entries(entries);
  while (read_next(reader, entry, kShown)) {
    append_line(entry, offset, out.text);
    out.spill();
  }
}

}  // namespace vestrimo::present
