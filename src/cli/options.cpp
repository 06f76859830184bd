// The command-line parser: a left-to-right scan of the arguments against the
// option table (cli/option_table.h), value conversion, and the generated
// usage and help texts.
#include "cli/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "base/failure.h"
#include "base/text.h"
#include "cli/option_table.h"

namespace vestrimo::cli {

using base::Options;

namespace {

constexpr std::size_t kUsageWidth = 79;

// "-c/--columns" or "--page": how messages name an option.
std::string display_name(const OptionSpec& spec) {
  std::string name;
  if (!spec.short_name.empty()) name = std::string(spec.short_name) + "/";
  return name + std::string(spec.long_name);
}

// The option's value as written in usage and help: "[FORMAT]" for an
// optional value, the bare name for the one required value (--auth).
std::string value_display(const OptionSpec& spec) {
  if (spec.value_name.empty()) return "";
  if (spec.file) return std::string(spec.value_name);
  return "[" + std::string(spec.value_name) + "]";
}

// The usage summary: the program name and every visible option, wrapped
// between items so that no item is split.
std::string usage_text(const std::string& program) {
  std::string head = "usage: " + program;
  std::size_t indent = head.size() + 1;
  std::string text = head;
  std::size_t line_length = head.size();
  if (indent > kUsageWidth / 2) {  // a long program path: options go below it
    indent = 8;
    line_length = kUsageWidth;  // forces a break before the first item
  }
  for (const OptionSpec& spec : option_table()) {
    if (spec.hidden()) continue;
    std::string item = "[" + std::string(spec.short_name.empty() ? spec.long_name : spec.short_name);
    if (!spec.value_name.empty()) item += " " + value_display(spec);
    item += "]";
    if (line_length + 1 + item.size() > kUsageWidth) {
      text += "\n" + std::string(indent, ' ') + item;
      line_length = indent + item.size();
    } else {
      text += " " + item;
      line_length += 1 + item.size();
    }
  }
  return text + "\n";
}

// The help: usage summary, a short description and one entry per visible
// option (its forms and value on one line, its help text below it, kept
// whole so that it reads exactly as written here).
std::string help_text(const std::string& program) {
  std::string text = usage_text(program);
  text += "\nQuery the events of a log-analysis server, or import a syslog backlog into it.\n";
  text += "\nOptions:\n";
  for (const OptionSpec& spec : option_table()) {
    if (spec.hidden()) continue;
    std::string forms = "  ";
    if (!spec.short_name.empty()) forms += std::string(spec.short_name) + ", ";
    forms += spec.long_name;
    if (!spec.value_name.empty()) forms += " " + value_display(spec);
    text += forms + "\n      " + spec.help + "\n";
  }
  return text;
}

// A negative number such as "-1", "-2.5" or "-.5": a value, never an option.
bool is_negative_number(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::string_view rest = arg.substr(1);
  std::size_t dot = rest.find('.');
  std::string_view whole = rest.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  auto all_digits = [](std::string_view s) { return std::all_of(s.begin(), s.end(), base::is_digit); };
  if (!all_digits(whole) || !all_digits(fraction)) return false;
  if (dot == std::string_view::npos) return !whole.empty();
  return !fraction.empty();
}

// True when `arg` is to be read as an option rather than as a value: it
// starts with "-", is not a lone "-" and is not a negative number.
bool looks_like_option(std::string_view arg) {
  return arg.size() >= 2 && arg[0] == '-' && !is_negative_number(arg);
}

// What one option argument names: the spec and any value attached to it,
// or the problem with it.
struct OptionMatch {
  const OptionSpec* spec = nullptr;
  std::optional<std::string> attached;
  std::string problem;
};

// "--name[=value]": the name written in full, or a prefix of exactly one
// long option.
OptionMatch match_long(const std::string& arg) {
  OptionMatch match;
  std::size_t equals = arg.find('=');
  std::string name = arg.substr(0, equals);
  if (equals != std::string::npos) match.attached = arg.substr(equals + 1);
  if (name.size() <= 2) {
    match.problem = "unrecognized option '" + arg + "'";
    return match;
  }
  std::vector<const OptionSpec*> candidates = long_options_matching(name);
  if (candidates.size() == 1) {
    match.spec = candidates.front();
  } else if (candidates.empty()) {
    match.problem = "unrecognized option '" + name + "'";
  } else {
    match.problem = "ambiguous option '" + name + "' could match";
    for (std::size_t i = 0; i < candidates.size(); ++i)
      match.problem += (i ? ", " : " ") + std::string(candidates[i]->long_name);
  }
  return match;
}

// "-x", "-nc", "-x=value" or "-xvalue". Short options are never
// abbreviated, and a one-letter option takes everything after its letter
// (less one leading "=") as its value.
OptionMatch match_short(const std::string& arg) {
  OptionMatch match;
  if ((match.spec = find_option(arg))) return match;
  std::size_t equals = arg.find('=');
  if (equals != std::string::npos) {
    if ((match.spec = find_option(std::string_view(arg).substr(0, equals)))) {
      match.attached = arg.substr(equals + 1);
      return match;
    }
  }
  if ((match.spec = find_option(std::string_view(arg).substr(0, 2)))) {
    match.attached = arg.substr(2);
    return match;
  }
  match.problem = "unrecognized option '" + arg + "'";
  return match;
}

// Converts an integer option's value: optional sign and decimal digits,
// blanks around them allowed. Returns the problem, or "" on success.
std::string parse_integer(const OptionSpec& spec, const std::string& value, long long& result) {
  std::string_view digits = base::trim_ascii_space(value);
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  bool valid = !digits.empty();
  for (char c : digits) valid = valid && base::is_digit(c);
  std::string quoted = "'" + value + "'";
  if (!valid) return "option " + display_name(spec) + ": invalid integer value " + quoted;
  std::string signed_digits = (negative ? "-" : "") + std::string(digits);
  auto [end, error] =
      std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), result);
  if (error != std::errc() || end != signed_digits.data() + signed_digits.size())
    return "option " + display_name(spec) + ": integer value out of range " + quoted;
  return "";
}

// Opens the --auth value for reading ("-" is standard input). A directory
// opens on Linux but cannot be read, so it is refused here as well.
std::string open_auth(const OptionSpec& spec, const std::string& path, std::FILE*& stream) {
  if (path == "-") {
    stream = stdin;
    return "";
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  int reason = errno;
  if (file) {
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
      std::fclose(file);
      file = nullptr;
      reason = EISDIR;
    }
  }
  if (!file) return "option " + display_name(spec) + ": cannot open '" + path + "': " + std::strerror(reason);
  stream = file;
  return "";
}

void close_auth(Options& options) {
  if (options.auth && options.auth != stdin) std::fclose(options.auth);
  options.auth = nullptr;
}

// Stores one option's value (or bare state) in the option set. Returns the
// problem, or "" on success.
std::string store_value(const OptionSpec& spec, const std::optional<std::string>& value, Options& options) {
  if (spec.file) {
    if (!value) return "option " + display_name(spec) + ": expected one value";
    std::FILE* stream = nullptr;
    std::string problem = open_auth(spec, *value, stream);
    if (!problem.empty()) return problem;
    close_auth(options);  // the last --auth counts
    options.auth = stream;
    options.auth_path = *value;
    return "";
  }
  if (spec.integer) {
    if (!value) {
      options.*spec.integer = std::nullopt;
      return "";
    }
    long long number = 0;
    std::string problem = parse_integer(spec, *value, number);
    if (!problem.empty()) return problem;
    options.*spec.integer = number;
    return "";
  }
  if (value && spec.text == &Options::format) {
    bool known = false;
    std::string choices;
    for (std::string_view format : base::kOutputFormNames) {
      known = known || *value == format;
      choices += (choices.empty() ? "'" : ", '") + std::string(format) + "'";
    }
    if (!known)
      return "option " + display_name(spec) + ": invalid choice '" + *value + "' (choose from " + choices +
             ")";
  }
  options.*spec.text = value;
  return "";
}

}  // namespace

ParseOutcome parse_arguments(const std::vector<std::string>& args) {
  const std::string program = args.empty() ? std::string("vestrimo-client") : args[0];
  ParseOutcome outcome;
  Options& options = outcome.options;
  auto usage_error = [&](const std::string& problem) {
    close_auth(options);
    outcome.ok = false;
    outcome.status = 2;
    outcome.err = usage_text(program) + program + ": error: " + problem + "\n";
    return outcome;
  };

  bool options_ended = false;  // after "--" every argument is a stray one
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !looks_like_option(arg)) return usage_error("unexpected argument '" + arg + "'");

    OptionMatch match = arg.starts_with("--") ? match_long(arg) : match_short(arg);
    if (!match.spec) return usage_error(match.problem);
    const OptionSpec& spec = *match.spec;

    if (!spec.takes_value()) {
      if (match.attached)
        return usage_error("option " + display_name(spec) + ": takes no value (given '" + *match.attached +
                           "')");
      if (spec.is_help) {
        close_auth(options);
        outcome.ok = false;
        outcome.status = 0;
        outcome.out = help_text(program);
        return outcome;
      }
      options.*spec.flag = true;
      continue;
    }

    std::optional<std::string> value = match.attached;
    if (!value && i + 1 < args.size() && !looks_like_option(args[i + 1])) value = args[++i];
    std::string problem = store_value(spec, value, options);
    if (!problem.empty()) return usage_error(problem);
  }
  outcome.ok = true;
  return outcome;
}

ParseOutcome get_arguments(int argc, char** argv) {
  if (argc > 0 && argv[0]) base::program_name = argv[0];
  std::vector<std::string> args{base::program_name};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_arguments(args);
}

}  // namespace vestrimo::cli
