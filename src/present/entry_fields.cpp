/*
 * Turns the "entries" array of a checked reply into one Entry at a time, without building a value
 * tree. entries_of locates the array, read_entries makes a reader for it, and each read_next moves
 * the reader's cursor over one element and fills the wanted members. The accessors at the end then
 * check a member's kind before they hand out its text. Members hold views and a pointer into the
 * reply, so the reply must outlive them, and the list must outlive its reader.
 */
#include "present/entry_fields.h"

#include "base/failure.h"
#include "json/printer.h"
#include "json/scalar.h"

namespace vestrimo::present {

namespace {

// The order must match the Field enumerators, since a field's number is the index here, in an
// entry's members and in a FieldSet.
constexpr std::string_view kFieldNames[kFieldCount] = {"label", "relabel", "kind", "ts",   "host",
                                                       "proc",  "pid",     "text", "count"};

// The field that the member `name` holds, or kFieldCount for any other:
// told by the name's first letter, then compared whole.
std::size_t field_of(std::string_view name) {
  std::size_t field = kFieldCount;
  // An empty name has no first letter to read; '\0' sends it to the default case.
  switch (name.empty() ? '\0' : name[0]) {
    case 'l':
      field = static_cast<std::size_t>(Field::kLabel);
      break;
    case 'r':
      field = static_cast<std::size_t>(Field::kRelabel);
      break;
    case 'k':
      field = static_cast<std::size_t>(Field::kKind);
      break;
    case 't':
      // Length settles the two names in "t": "ts" has 2 characters, and any other length is tried
      // as "text".
      field = static_cast<std::size_t>(name.size() == 2 ? Field::kTs : Field::kText);
      break;
    case 'h':
      field = static_cast<std::size_t>(Field::kHost);
      break;
    case 'p':
      field = static_cast<std::size_t>(name.size() == 3 ? Field::kPid : Field::kProc);
      break;
    case 'c':
      field = static_cast<std::size_t>(Field::kCount);
      break;
    default:
      return kFieldCount;
  }
  // The switch only proposes a candidate: "host2" gets as far as kHost and is turned down here.
  return kFieldNames[field] == name ? field : kFieldCount;
}

// The member whose value the cursor is on; a text with escapes is read
// into `decoded`. Leaves the cursor on the value's last token.
EntryMember member_at(const json::Checked& reply, json::Cursor& cursor, std::string& decoded) {
  EntryMember member;
  const json::Lexer& lexer = cursor.lexer;
  member.reply = &reply;
  // Taken before anything is skipped, because `lexer` refers to the cursor's own lexer and moves
  // on with it.
  member.begin = lexer.begin;
  switch (cursor.token) {
    case json::Token::String:
      member.kind = EntryMember::Kind::kText;
      member.raw = lexer.raw;
      member.escaped = lexer.escaped;
      member.text = json::string_text(lexer.raw, lexer.escaped, decoded);
      return member;
    case json::Token::BeginArray:
    case json::Token::BeginObject:
      member.kind = EntryMember::Kind::kOther;
      // Passing over the whole array or object keeps its inner members from being taken for the
      // entry's own.
      json::skip_value(cursor);
      return member;
    default:  // a scalar
      break;
  }
  const json::Scalar scalar = json::scalar_value(cursor.token, lexer.raw);
  switch (scalar.kind) {
    case json::Scalar::Kind::Null:
      member.kind = EntryMember::Kind::kNull;
      break;
    case json::Scalar::Kind::Integer:
      member.kind = EntryMember::Kind::kInteger;
      member.text = scalar.digits;
      break;
    case json::Scalar::Kind::Double:
      member.kind = EntryMember::Kind::kDouble;
      member.number = scalar.number;
      break;
    case json::Scalar::Kind::Boolean:
      // Booleans share kOther with arrays and objects; `begin` is enough to print them later.
      member.kind = EntryMember::Kind::kOther;
      break;
  }
  return member;
}

[[noreturn]] void fail_not_an_array() {
  base::fail("the \"entries\" of the query reply are not an array");
}

// The printed JSON form of the value that starts at `at` of the reply.
std::string printed_at(const json::Checked& reply, std::size_t at) {
  base::OutputBuffer printed(base::OutputBuffer::kNoDescriptor);
  json::print_checked(reply, at, printed);
  return printed.text;
}

}  // namespace

std::string_view field_name(Field field) {
  return kFieldNames[static_cast<std::size_t>(field)];
}

EntryList entries_of(const json::Checked& reply) {
  const json::TopMember* entries = json::find_member(reply, "entries");
  if (!entries) return EntryList{};
  // The value's first byte already tells an array from anything else, so no cursor is needed.
  if (reply.text[entries->begin] != '[') fail_not_an_array();
  return EntryList{&reply, entries->begin};
}

EntryReader read_entries(const EntryList& list) {
  // The reader keeps the list's address, not a copy. The cursor is opened only by the first
  // read_next.
  return EntryReader{&list, {}, false};
}

bool read_next(EntryReader& reader, Entry& entry, FieldSet wanted) {
  const json::Checked* reply = reader.list->reply;
  if (!reply) return false;  // a reply without entries
  json::Cursor& cursor = reader.cursor;
  if (!reader.started) {
    reader.started = true;
    json::open_cursor(cursor, reply->text, reader.list->at);
    // Needed although entries_of has checked, since a list can also be built by hand with any
    // position.
    if (cursor.token != json::Token::BeginArray) fail_not_an_array();
  }
  if (!json::next_element(cursor)) return false;
  if (cursor.token != json::Token::BeginObject) {
    const std::size_t at = cursor.lexer.begin;
    // A string is shown as its characters, without quotes; other values are printed as JSON, so an
    // element 7 ends the message with "7".
    if (cursor.token == json::Token::String)
      base::fail("query entry is not an object: " + std::string(json::string_value(cursor)));
    base::fail("query entry is not an object: " + printed_at(*reply, at));
  }
  // Only the kind is reset. The other parts may still hold the previous entry's data, so the kind
  // has to be looked at first.
  for (EntryMember& member : entry.members) member.kind = EntryMember::Kind::kMissing;
  while (json::next_member(cursor)) {
    const std::size_t field = field_of(cursor.name);
    // The bound comes first: kFieldCount means an unknown name and has no bit. With `wanted` =
    // field_bit(kHost) = 16, only field 4 passes, as 16 >> 4 & 1 is 1.
    if (field < kFieldCount && (wanted >> field & 1)) {
      // A repeated name overwrites what was stored before, which makes the last value count.
      entry.members[field] = member_at(*reply, cursor, entry.decoded[field]);
    } else {
      json::skip_value(cursor);
    }
  }
  return true;
}

std::string text_form(const EntryMember& member) {
  // Without a reply there is nothing to print from, so a member that was never read gives its
  // empty text.
  if (member.kind == EntryMember::Kind::kText || !member.reply) return std::string(member.text);
  return printed_at(*member.reply, member.begin);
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
  // A null "ts" passes, as does any other kind; the caller has to look at the kind.
  return ts;
}

std::string_view pid_digits(const Entry& entry) {
  const EntryMember& pid = entry[Field::kPid];
  // This "0" is a literal, while the digits returned below are a view that lasts no longer than
  // the entry's.
  if (pid.kind == EntryMember::Kind::kMissing || pid.kind == EntryMember::Kind::kNull) return "0";
  if (pid.kind != EntryMember::Kind::kInteger)
    base::fail("query entry's \"pid\" is not an integer: " + text_form(pid));
  return pid.text;
}

}  // namespace vestrimo::present
