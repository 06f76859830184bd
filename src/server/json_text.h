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
// `stream` in pieces of about 64 KiB. A write that fails is a failure.
void stream_json_text(std::string_view text, std::FILE* stream);

// Writes the printed JSON form of `text` and one line feed to `stream`, the
// same output and the same failures as read_json_or_fail(text, what)
// followed by write_json. Plain text is printed straight from the text; a
// text with repeated names goes through the value tree, with `text` freed
// as soon as that is built.
void write_json_text(std::string text, std::string_view what, std::FILE* stream);

// The same for a text whose check (check_json_text, or the check made while
// it arrived) found `shape`, Plain or Repeated.
void write_json_text(std::string text, TextShape shape, std::string_view what, std::FILE* stream);

// A member of a checked object: its name as read, and its value's text
// without the blanks around it.
struct MemberSpan {
  std::string name;
  std::string_view value;
};

// The members of a Plain text that holds an object, in order; empty for a
// text that holds anything else.
std::vector<MemberSpan> object_member_spans(std::string_view text);

// The elements' texts of a Plain text that holds an array, in order; empty
// for a text that holds anything else.
std::vector<std::string_view> array_element_spans(std::string_view text);

}  // namespace vestrimo::server
