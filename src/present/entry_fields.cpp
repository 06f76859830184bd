#include "present/entry_fields.h"

#include <limits>

#include "base/failure.h"
#include "server/json_reader.h"
#include "server/json_scan.h"
#include "server/json_text.h"

namespace vestrimo::present {

namespace {

using server::Json;

constexpr std::string_view kFieldNames[kFieldCount] = {"label", "relabel", "kind", "ts",   "host",
                                                       "proc",  "pid",     "text", "count"};

// The field that the member `name` holds, or kFieldCount for any other.
std::size_t field_of(std::string_view name) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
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
// read into `decoded`.
EntryMember member_of(std::string_view text, std::string& decoded) {
  EntryMember member;
  member.json = text;
  switch (text.front()) {
    case '"':
      member.kind = EntryMember::Kind::kText;
      member.text = server::string_content(text.substr(1, text.size() - 2), decoded);
      return member;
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

void read_entry(const Json& item, Entry& entry) {
  if (!item.is_object()) fail_not_object(server::text_form(item));
  entry.members.fill(EntryMember{});
  for (const server::JsonMember& member : item.as_object()) {
    const std::size_t field = field_of(member.name);
    if (field < kFieldCount) entry.members[field] = member_of(member.value);
  }
}

void read_entry(std::string_view text, Entry& entry) {
  server::MemberCursor cursor;
  if (!server::open_object(text, cursor)) fail_not_object(text_form(member_of(text, entry.decoded[0])));
  entry.members.fill(EntryMember{});
  server::RawMember raw;
  std::string name_scratch;
  while (server::next_member(cursor, raw)) {
    const std::size_t field = field_of(server::string_content(raw.name, name_scratch));
    if (field < kFieldCount) entry.members[field] = member_of(raw.value, entry.decoded[field]);
  }
}

std::size_t entry_count(const EntryList& list) {
  return list.tree ? list.tree->size() : list.texts->size();
}

void read_entry(const EntryList& list, std::size_t i, Entry& entry) {
  if (list.tree) {
    read_entry((*list.tree)[i], entry);
  } else {
    read_entry((*list.texts)[i], entry);
  }
}

void release_entry(const EntryList& list, std::size_t i) {
  if (list.spent) (*list.spent)[i] = Json();
}

std::string text_form(const EntryMember& member) {
  if (member.kind == EntryMember::Kind::kText) return std::string(member.text);
  if (member.value) return server::text_form(*member.value);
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
