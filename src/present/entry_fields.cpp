#include "present/entry_fields.h"

#include <limits>

#include "base/failure.h"
#include "json/reader.h"
#include "server/json_scan.h"
#include "server/json_text.h"

namespace vestrimo::present {

namespace {

using json::Json;

constexpr std::string_view kFieldNames[kFieldCount] = {"label", "relabel", "kind", "ts",   "host",
                                                       "proc",  "pid",     "text", "count"};

// The field that the member `name` holds, or kFieldCount for any other.
// Entries mostly list their members in the fields' order, so the search
// starts at `first` (taken modulo kFieldCount), the field after the member
// before.
std::size_t field_of(std::string_view name, std::size_t first) {
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    const std::size_t i = (first + k) % kFieldCount;
    if (kFieldNames[i] == name) return i;
  }
  return kFieldCount;
}

EntryMember member_of(const Json& value) {
  EntryMember member;
  member.value = &value;
  if (value.is_null()) {
    member.kind = EntryMember::Kind::kNull;
  } else if (value.is_string()) {
    member.kind = EntryMember::Kind::kText;
    member.text = value.as_string();
  } else if (value.is_integer()) {
    member.kind = EntryMember::Kind::kInteger;
    member.text = value.as_integer().digits;
  } else if (value.is_double()) {
    member.kind = EntryMember::Kind::kDouble;
    member.number = value.as_double();
  } else {
    member.kind = EntryMember::Kind::kOther;
  }
  return member;
}

// The member whose checked JSON text is `text`; a text with escapes is
// read into `decoded`. `may_hold_escapes` false tells that a text has none.
EntryMember member_of(std::string_view text, std::string& decoded, bool may_hold_escapes = true) {
  EntryMember member;
  member.json = text;
  switch (text.front()) {
    case '"': {
      member.kind = EntryMember::Kind::kText;
      const std::string_view inner = text.substr(1, text.size() - 2);
      member.text = may_hold_escapes ? server::string_content(inner, decoded) : inner;
      return member;
    }
    case 'n':
      member.kind = EntryMember::Kind::kNull;
      return member;
    case 't':
    case 'f':
    case '{':
    case '[':
      member.kind = EntryMember::Kind::kOther;
      return member;
    default:
      break;
  }
  // A number, NaN or an infinity. The reader makes an integer of a number
  // without fraction and exponent, and writes -0 as 0.
  if (text.find_first_of(".eENI") == std::string_view::npos) {
    member.kind = EntryMember::Kind::kInteger;
    member.text = text == "-0" ? std::string_view("0") : text;
    return member;
  }
  member.kind = EntryMember::Kind::kDouble;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (text == "NaN") {
    member.number = std::numeric_limits<double>::quiet_NaN();
  } else if (text == "Infinity" || text == "-Infinity") {
    member.number = text[0] == '-' ? -kInfinity : kInfinity;
  } else {
    member.number = server::number_text_value(text);
  }
  return member;
}

[[noreturn]] void fail_not_object(std::string form) {
  base::fail("query entry is not an object: " + form);
}

}  // namespace

std::string_view field_name(Field field) {
  return kFieldNames[static_cast<std::size_t>(field)];
}

void read_entry(const Json& item, Entry& entry, FieldSet wanted) {
  if (!item.is_object()) fail_not_object(json::text_form(item));
  entry.members.fill(EntryMember{});
  std::size_t field = kFieldCount - 1;  // the search starts at the first field
  for (const json::JsonMember& member : item.as_object()) {
    field = field_of(member.name, field + 1);
    if (field < kFieldCount && (wanted >> field & 1)) entry.members[field] = member_of(member.value);
  }
}

namespace {

// Reads the members of an object's text from `cursor` on.
void read_members(server::MemberCursor& cursor, Entry& entry, FieldSet wanted) {
  entry.members.fill(EntryMember{});
  server::RawMember raw;
  std::string name_scratch;
  std::size_t field = kFieldCount - 1;  // the search starts at the first field
  while (server::next_member(cursor, raw)) {
    field = field_of(raw.name_escaped ? server::string_content(raw.name, name_scratch) : raw.name, field + 1);
    if (field < kFieldCount && (wanted >> field & 1))
      entry.members[field] = member_of(raw.value, entry.decoded[field], raw.value_escaped);
  }
}

[[noreturn]] void fail_text_not_object(std::string_view text, Entry& entry) {
  fail_not_object(text_form(member_of(text, entry.decoded[0])));
}

}  // namespace

void read_entry(std::string_view text, Entry& entry, FieldSet wanted) {
  server::MemberCursor cursor;
  if (!server::open_object(text, cursor)) fail_text_not_object(text, entry);
  read_members(cursor, entry, wanted);
}

EntryReader read_entries(const EntryList& list) {
  EntryReader reader{&list, 0, {}};
  if (!list.tree) server::open_array(list.text, reader.cursor);
  return reader;
}

bool read_next(EntryReader& reader, Entry& entry, FieldSet wanted) {
  if (const json::JsonArray* tree = reader.list->tree) {
    if (reader.next >= tree->size()) return false;
    read_entry((*tree)[reader.next++], entry, wanted);
    return true;
  }
  server::ElementCursor& elements = reader.cursor;
  if (elements.done) return false;
  server::MemberCursor members;
  const std::string_view rest(elements.p, static_cast<std::size_t>(elements.end - elements.p));
  if (!server::open_object(rest, members)) {
    std::string_view element;
    server::next_element(elements, element);
    fail_text_not_object(element, entry);
  }
  read_members(members, entry, wanted);
  server::pass_element(elements, members.p);
  ++reader.next;
  return true;
}

void release_last(const EntryReader& reader) {
  if (reader.list->spent && reader.next > 0) (*reader.list->spent)[reader.next - 1] = Json();
}

std::string text_form(const EntryMember& member) {
  if (member.kind == EntryMember::Kind::kText) return std::string(member.text);
  if (member.value) return json::text_form(*member.value);
  std::string printed;
  server::reprint_json_text(member.json, printed);
  return printed;
}

std::string_view text_member(const Entry& entry, Field field) {
  const EntryMember& member = entry[field];
  if (member.kind == EntryMember::Kind::kMissing)
    base::fail("query entry has no \"" + std::string(field_name(field)) + "\"");
  if (member.kind != EntryMember::Kind::kText)
    base::fail("query entry's \"" + std::string(field_name(field)) + "\" is not text: " + text_form(member));
  return member.text;
}

const EntryMember& ts_member(const Entry& entry) {
  const EntryMember& ts = entry[Field::kTs];
  if (ts.kind == EntryMember::Kind::kMissing) base::fail("query entry has no \"ts\"");
  return ts;
}

std::string_view pid_digits(const Entry& entry) {
  const EntryMember& pid = entry[Field::kPid];
  if (pid.kind == EntryMember::Kind::kMissing || pid.kind == EntryMember::Kind::kNull) return "0";
  if (pid.kind != EntryMember::Kind::kInteger)
    base::fail("query entry's \"pid\" is not an integer: " + text_form(pid));
  return pid.text;
}

}  // namespace vestrimo::present
