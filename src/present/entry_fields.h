// The members of a query entry as the printers read them, from the entry's
// value tree or straight from its JSON text; both give the same members, so
// that every form prints the same from either. A member that is missing or
// of the wrong shape where one is needed is an unexpected failure that
// names it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "server/json_text.h"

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
  // Where it was read from, for messages: the value in the tree, or the
  // value's JSON text.
  const json::Json* value = nullptr;
  std::string_view json;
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

// Reads the entry `item` of a value tree (the views point into it): the
// members of `wanted`, the others left missing. Fails when the entry is no
// object.
void read_entry(const json::Json& item, Entry& entry, FieldSet wanted = kAllFields);

// The same for an entry given as its JSON text: checked JSON in which no
// object repeats a name (the views point into it or into `entry.decoded`).
void read_entry(std::string_view text, Entry& entry, FieldSet wanted = kAllFields);

// The entries of a query reply, in order: the elements of a value tree, or
// of the JSON text of an array (checked JSON in which no object repeats a
// name), each read only when its turn comes.
struct EntryList {
  const json::JsonArray* tree = nullptr;
  std::string_view text;
  // The tree once more when its entries may be freed as they are done with.
  json::JsonArray* spent = nullptr;
};

// Reads the entries of a list one after the other; each reading starts
// afresh with read_entries().
struct EntryReader {
  const EntryList* list = nullptr;
  std::size_t next = 0;          // in a tree
  server::ElementCursor cursor;  // in a text
};

EntryReader read_entries(const EntryList& list);

// Reads the next entry as read_entry() does; returns false after the last.
bool read_next(EntryReader& reader, Entry& entry, FieldSet wanted = kAllFields);

// Frees what the entry read last holds in list.spent; it must not be read
// again.
void release_last(const EntryReader& reader);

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
