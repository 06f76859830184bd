// Checking JSON text by the reader's rules while it arrives, piece by piece,
// without keeping it: once the last piece is in, the check knows whether the
// reader accepts the text, why and where it refuses it (the reader's fault
// name, line, column and character offset), and whether some object repeats
// a member name. A reply is so checked while it is received, and no second
// pass over its text is needed.
//
// One array member of the top-level object can be lifted out: its string
// elements are handed over as they complete, and the text without the
// array's content is kept for the reader. A list of millions of items then
// never has to be held as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "server/json_reader.h"

namespace vestrimo::server {

// What a check of a JSON text found.
enum class TextShape {
  Refused,   // the reader refuses the text
  Repeated,  // the reader accepts the text, and some object repeats a member name
  Plain,     // the reader accepts the text, and no object in it repeats a name
};

// The array member of the top-level object to lift out of a text.
struct JsonLift {
  std::string name;  // the member's name, as read (escapes decoded)
  // Called when such an array opens. A name repeated in the object means
  // that the last value counts, so what an earlier array handed over no
  // longer does.
  std::function<void()> open;
  // Each string element, as read (escapes decoded), valid during the call.
  std::function<void(std::string_view)> string_element;
  // The text without the content of every lifted array ("name": [] stands
  // in its place), filled as the check goes.
  std::string kept;
  // Whether the member's value is such an array (for a repeated name: its
  // last value), and the number of its elements.
  bool lifted = false;
  std::size_t count = 0;
};

// Where in the text the check stands: characters (code points) and line
// feeds consumed, and the character offset at which the current line starts.
struct TextPosition {
  std::size_t chars = 0;
  std::size_t line_feeds = 0;
  std::size_t line_start = 0;
};

// A check in progress. Set `lift` before the first piece to lift an array
// member, or `text` when the caller keeps the whole text (each piece
// appended to it before it is checked): a fault is then located in that
// text, and the check need not count characters and lines as it goes.
// Everything else belongs to the check's functions.
struct JsonCheck {
  JsonLift* lift = nullptr;
  const base::ByteBuffer* text = nullptr;

  // What the check is waiting for next.
  enum class Expect : std::uint8_t {
    Value,
    FirstElement,
    FirstMember,
    Name,
    Colon,
    After,
    String,
    Number,
    Refused
  };
  enum class NumberPart : std::uint8_t { Zero, Integer, Fraction, Exponent };
  // An open array or object.
  struct Frame {
    bool object = false;
    bool lifted = false;
    std::size_t names_mark = 0;   // its first name in `names`
    std::size_t bytes_mark = 0;   // its first byte in `name_bytes`
    std::shared_ptr<void> index;  // a hash index of its names, for large objects
  };
  struct NameRef {
    std::size_t offset;
    std::size_t length;
    std::uint64_t head;  // its first eight bytes, zeros past its end
  };

  Expect expect = Expect::Value;
  NumberPart number = NumberPart::Zero;
  bool repeated = false;
  bool in_name = false;         // the open string is a member name
  bool collecting = false;      // the open string's characters are kept
  bool lifted_element = false;  // the open string is an element of a lifted array
  bool next_is_lifted = false;  // the value to come is the lifted member's
  std::vector<Frame> frames;
  std::vector<NameRef> names;    // the names of every open object
  std::string name_bytes;        // their characters, and the open name's
  std::size_t name_start = 0;    // where the open name starts in name_bytes
  std::string element;           // the open lifted element's characters
  std::size_t consumed = 0;      // bytes consumed so far
  TextPosition position;         // the same bytes counted as characters and lines
  std::size_t string_start = 0;  // byte offset of the open string's quote
  TextPosition string_position;  // its position, once the string outlives a piece
  char held[24];                 // a construct cut by the end of a piece
  std::size_t held_size = 0;
  bool dropping = false;  // inside a lifted array's content
  JsonFault fault;
};

// Checks the next piece of the text.
void check_piece(JsonCheck& check, std::string_view piece);

// Ends the check at the end of the text: what it found, with the reader's
// fault in `check.fault` when Refused. A refused text may have handed some
// elements to the lift before the fault.
TextShape finish_check(JsonCheck& check);

// Checks a whole text by the reader's rules; fills `fault` when Refused.
TextShape check_json_text(std::string_view text, JsonFault& fault);
TextShape check_json_text(std::string_view text);

}  // namespace vestrimo::server
