// The members of a query entry as the printers read them, one entry at a
// time straight from the reply's checked text through a JSON cursor. A
// member that is missing or of the wrong shape where one is needed is an
// unexpected failure that names it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/check.h"
#include "json/cursor.h"

namespace vestrimo::present {

// The members that the printers read.
enum class Field { kLabel, kRelabel, kKind, kTs, kHost, kProc, kPid, kText, kCount };
inline constexpr std::size_t kFieldCount = 9;

// The member name of `field` ("label", "relabel", ...).
std::string_view field_name(Field field);

// One member of an entry.
struct EntryMember {
  enum class Kind { kMissing, kNull, kText, kInteger, kDouble, kOther };
  Kind kind = Kind::kMissing;
  std::string_view text;  // kText: its characters; kInteger: its digits ("-17", "0")
  double number = 0;      // kDouble: its value
  // kText: its bytes in the reply as they stand between the quotes, and
  // whether they hold an escape (they outlive the entry, its `text` may not).
  std::string_view raw;
  bool escaped = false;
  // Where its value starts in which reply, for messages.
  const json::Checked* reply = nullptr;
  std::size_t begin = 0;
};

// An entry's members. Texts that held escapes are read into `decoded`; the
// views stay valid until the entry is read again.
struct Entry {
  std::array<EntryMember, kFieldCount> members;
  std::array<std::string, kFieldCount> decoded;

  const EntryMember& operator[](Field field) const { return members[static_cast<std::size_t>(field)]; }
};

// A set of fields, one bit each.
using FieldSet = unsigned;
constexpr FieldSet field_bit(Field field) {
  return 1u << static_cast<unsigned>(field);
}
inline constexpr FieldSet kAllFields = (1u << kFieldCount) - 1;

// The entries of a query reply: the array that starts at byte `at` of a
// checked reply. Each entry is read only when its turn comes; a repeated
// member name counts with its last value, as the reader's rule has it.
struct EntryList {
  const json::Checked* reply = nullptr;
  std::size_t at = 0;
};

// The entries of a checked query reply: its member "entries" (the last of
// that name), or an empty list when it has none. Fails (unexpected) when the
// member is no array, before anything of it is read.
EntryList entries_of(const json::Checked& reply);

// Reads the entries of a list one after the other; each reading starts
// afresh with read_entries().
struct EntryReader {
  const EntryList* list = nullptr;
  json::Cursor cursor;
  bool started = false;
};

EntryReader read_entries(const EntryList& list);

// Reads the members of `wanted` of the next entry (the others left
// missing); returns false after the last. Fails when the list is no array
// or the entry no object.
bool read_next(EntryReader& reader, Entry& entry, FieldSet wanted = kAllFields);

// The "text form" of a member in messages and in the cells that show any
// value: a text as itself, any other value in the printed JSON form.
std::string text_form(const EntryMember& member);

// The text member `field`; fails when it is missing or no text.
std::string_view text_member(const Entry& entry, Field field);

// The "ts" member; fails when it is missing.
const EntryMember& ts_member(const Entry& entry);

// The decimal digits of the "pid" member: "0" when it is missing or null;
// fails when it is no integer.
std::string_view pid_digits(const Entry& entry);

}  // namespace vestrimo::present
