// Working on JSON text without building its value, once its check
// (server/json_check.h) has accepted it: printing it in the printed JSON
// form straight from the text, and finding the members and elements of a
// checked text. A large reply is so printed without the value tree, which
// costs several times the text's size.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "server/json_check.h"

namespace vestrimo::server {

// Appends the printed JSON form (without a line end) of a text that
// check_json_text found Plain, the same as reading and printing it.
void reprint_json_text(std::string_view text, std::string& out);

// Writes the printed JSON form (without a line end) of a Plain text to
// `stream` in large pieces; runs of the text that print as they stand go to
// the stream without a copy. A write that fails is a failure.
void stream_json_text(std::string_view text, std::FILE* stream);

// Writes the printed JSON form of `text` and one line feed to `stream`, the
// same output and the same failures as read_json_or_fail(text, what)
// followed by write_json. Plain text is printed straight from the text; a
// text with repeated names goes through the value tree.
void write_json_text(std::string_view text, std::string_view what, std::FILE* stream);

// The same for a text whose check (check_json_text, or the check made while
// it arrived) found `shape`, Plain or Repeated.
void write_json_text(std::string_view text, TextShape shape, std::string_view what, std::FILE* stream);

// A member of a checked object: its name as read, and its value's text
// without the blanks around it.
struct MemberSpan {
  std::string name;
  std::string_view value;
};

// The members of a Plain text that holds an object, in order; empty for a
// text that holds anything else.
std::vector<MemberSpan> object_member_spans(std::string_view text);

// Walks the members of a Plain text that holds an object, in order, without
// copying anything.
struct MemberCursor {
  const char* p = nullptr;  // the next member's name; after the last, the byte after the '}'
  const char* end = nullptr;
  bool done = true;
};

// A member as it stands in the text.
struct RawMember {
  std::string_view name;   // the bytes between its quotes, escapes unread
  std::string_view value;  // its value's text without the blanks around it
  // Whether the name holds an escape, and whether the value is a string
  // that holds one: without, string_content() would give the bytes as
  // they stand.
  bool name_escaped = false;
  bool value_escaped = false;
};

// Sets `cursor` before the first member of the object that `text` (Plain,
// or the start of a Plain text) begins with after any blanks; returns false,
// and leaves `cursor` alone, when it begins with no object.
bool open_object(std::string_view text, MemberCursor& cursor);

// Reads the member at `cursor` into `member` and moves on; returns false
// once every member has been read.
bool next_member(MemberCursor& cursor, RawMember& member);

// Walks the elements of a Plain text that holds an array, in order.
struct ElementCursor {
  const char* p = nullptr;  // the next element's first byte
  const char* end = nullptr;
  bool done = true;
};

// Sets `cursor` before the first element of `text`, a Plain text; returns
// false, and leaves `cursor` alone, when the text holds no array.
bool open_array(std::string_view text, ElementCursor& cursor);

// Sets `element` to the text of the next element and moves on; returns
// false once every element has been read.
bool next_element(ElementCursor& cursor, std::string_view& element);

// Moves on past the next element for a reader that has read it itself up
// to `after`, the byte after it (an object read with a MemberCursor, say).
void pass_element(ElementCursor& cursor, const char* after);

// The characters of a string of a Plain text, given as the bytes between
// its quotes: those bytes themselves when they hold no escape, otherwise
// the escapes read into `scratch`, which the result then shows.
std::string_view string_content(std::string_view inner, std::string& scratch);

// The elements' texts of a Plain text that holds an array, in order; empty
// for a text that holds anything else.
std::vector<std::string_view> array_element_spans(std::string_view text);

}  // namespace vestrimo::server
