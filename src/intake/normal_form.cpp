#include "intake/normal_form.h"

#include "base/bytes.h"
#include "base/failure.h"
#include "base/text.h"

namespace vestrimo::intake {
namespace {

// Appends the process number written between the brackets, in canonical
// decimal: an optional sign and ASCII digits with ASCII white space around
// them; no plus sign, no leading zeros, and zero always unsigned. The number
// may have any length, so it is handled as digits, never converted.
void append_pid(std::string_view number, std::string& out) {
  number = base::trim_ascii_space(number);
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) base::fail("syslog line: the process number between the brackets is missing");
  for (char c : number) {
    if (!base::is_digit(c)) base::fail("syslog line: the text between the brackets is not a process number");
  }
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  if (negative && number != "0") out += '-';
  out += number;
}

}  // namespace

void append_normal_form(std::string_view line, std::string& out) {
  std::size_t colon = base::find_pair(line, ':', ' ');
  if (colon == std::string_view::npos)
    base::fail("syslog line without \": \" between its head and its message");
  std::string_view prefix = line.substr(0, colon);
  std::string_view text = line.substr(colon + 2);

  std::size_t first_blank = prefix.find(' ');
  std::size_t second_blank =
      first_blank == std::string_view::npos ? first_blank : prefix.find(' ', first_blank + 1);
  if (second_blank == std::string_view::npos) {
    base::fail("syslog line whose head lacks time, host and process separated by blanks");
  }
  // The first two blanks delimit time and host; the process part keeps any
  // further blanks.
  std::string_view head = prefix.substr(0, second_blank + 1);  // "when host "
  std::string_view proc = prefix.substr(second_blank + 1);

  out += head;
  if (!proc.empty() && proc.back() == ']') {
    std::size_t open = proc.find('[');
    if (open == std::string_view::npos) base::fail("syslog line whose process ends in \"]\" without \"[\"");
    out += proc.substr(0, open + 1);
    append_pid(proc.substr(open + 1, proc.size() - open - 2), out);
  } else {
    out += proc;
    out += "[0";
  }
  out += "]: ";
  out += text;
}

std::string normal_form(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 4);
  append_normal_form(line, out);
  return out;
}

}  // namespace vestrimo::intake
