/*
 * Runs argument lists through parse() or get_arguments() and compares the returned ParseOutcome
 * with expected options, error text or help text. Accepted and refused command lines are rows of
 * two tables, each walked by one loop, so a new case is normally one more row. An accepted row
 * edits a default Options and is compared field by field, which makes the defaults part of each
 * expectation. The AuthOption tests work on real files because --auth is opened during parsing,
 * and a test that receives an open file has to close it. The help and usage tests share kVisible
 * or kHidden, and the get_arguments() tests also change the process-wide base::program_name.
 */
#include "cli/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/failure.h"

namespace vestrimo::cli {
namespace {

using base::Options;

// Its 21 characters keep the usage indent at 29, below the limit of 39, so the first options stay
// on the "usage:" line. A name longer than 31 characters would move them to the next line and
// break the checks that expect a space right after the name.
const char* const kProgram = "./bin/vestrimo-client";

// Puts the program name at index 0, because the scan starts at index 1 and would otherwise skip
// the case's first argument. The vector is taken by value so that the insertion leaves the case
// table untouched.
ParseOutcome parse(std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  return parse_arguments(args);
}

// The brackets keep empty and blank arguments visible in failure messages: {"-d", ""} becomes
// "[-d][]", while {"-d"} becomes "[-d]".
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// Every field but the stream, so that a case catches any field that changes
// besides the ones it expects.
void expect_same_options(const Options& got, const Options& want, const std::string& label) {
// #name turns the field into text for the failure message. EXPECT_EQ carries on after a mismatch,
// so one run lists all the compared fields that differ. A field added to Options needs a line
// here, or an unexpected change to it goes unnoticed.
#define VESTRIMO_EXPECT_FIELD(name) EXPECT_EQ(got.name, want.name) << label << " field " #name
  VESTRIMO_EXPECT_FIELD(uri);
  VESTRIMO_EXPECT_FIELD(format);
  VESTRIMO_EXPECT_FIELD(delim);
  VESTRIMO_EXPECT_FIELD(no_color);
  VESTRIMO_EXPECT_FIELD(no_header);
  VESTRIMO_EXPECT_FIELD(columns);
  VESTRIMO_EXPECT_FIELD(ids);
  VESTRIMO_EXPECT_FIELD(search);
  VESTRIMO_EXPECT_FIELD(all);
  VESTRIMO_EXPECT_FIELD(begin);
  VESTRIMO_EXPECT_FIELD(end);
  VESTRIMO_EXPECT_FIELD(hosts);
  VESTRIMO_EXPECT_FIELD(procs);
  VESTRIMO_EXPECT_FIELD(pids);
  VESTRIMO_EXPECT_FIELD(labels);
  VESTRIMO_EXPECT_FIELD(fields);
  VESTRIMO_EXPECT_FIELD(page);
  VESTRIMO_EXPECT_FIELD(count);
  VESTRIMO_EXPECT_FIELD(importer);
  VESTRIMO_EXPECT_FIELD(tokenize);
  VESTRIMO_EXPECT_FIELD(metadata);
  VESTRIMO_EXPECT_FIELD(relabel);
  VESTRIMO_EXPECT_FIELD(report);
  VESTRIMO_EXPECT_FIELD(debug_filters);
  VESTRIMO_EXPECT_FIELD(filter_actions);
  VESTRIMO_EXPECT_FIELD(get_filters);
  VESTRIMO_EXPECT_FIELD(refresh);
  VESTRIMO_EXPECT_FIELD(wizard);
  VESTRIMO_EXPECT_FIELD(settings);
  VESTRIMO_EXPECT_FIELD(web);
  VESTRIMO_EXPECT_FIELD(mark);
  VESTRIMO_EXPECT_FIELD(first);
  VESTRIMO_EXPECT_FIELD(state);
  VESTRIMO_EXPECT_FIELD(debug);
#undef VESTRIMO_EXPECT_FIELD
}

// The defaults are spelled out here as literals. The table tests build their expectations from
// Options itself, so they would follow a changed default without failing.
TEST(ParseArguments, NoArgumentsGiveTheDefaults) {
  ParseOutcome outcome = parse({});
  ASSERT_TRUE(outcome.ok) << outcome.err;
  const Options& o = outcome.options;
  EXPECT_EQ(o.uri, "https://localhost:13206");
  EXPECT_EQ(o.auth, nullptr);
  EXPECT_EQ(o.format, "table");
  EXPECT_EQ(o.delim, "\t");
  // An empty optional is not equal to any plain value, so this also proves that columns holds a
  // value; a bare "-c" would leave std::nullopt instead.
  EXPECT_EQ(o.columns, 0);
  EXPECT_EQ(o.begin, "yesterday");
  EXPECT_EQ(o.end, "now");
  EXPECT_EQ(o.page, std::nullopt);
  EXPECT_EQ(o.mark, std::nullopt);
  EXPECT_FALSE(o.no_color || o.no_header || o.all || o.importer || o.tokenize || o.metadata || o.relabel ||
               o.report || o.debug_filters || o.filter_actions || o.get_filters || o.refresh || o.wizard ||
               o.settings || o.web || o.debug);
  EXPECT_TRUE(outcome.out.empty());
  EXPECT_TRUE(outcome.err.empty());
}

// Each case: the arguments and what they change in the default option set;
// every other field must keep its default.
struct ParsedCase {
  std::vector<std::string> args;
  // Receives a default-constructed Options and turns it into the expected result.
  std::function<void(Options&)> change;
};

// The spellings take different routes through the matcher. "-Sa=b" is unknown as a whole and "-Sa"
// is unknown too, so the cut falls after "-S" and the value is "a=b". "-S=a=b" is cut at its first
// "=" and gives the same value. "-c -1" works because a negative number does not count as an
// option, so it can be taken as the next argument.
TEST(ParseArguments, AcceptedCommandLines) {
  // A bare option and an empty value are different results: "-d" gives std::nullopt, while "-d="
  // and "-d" followed by "" give an empty string. For fields that already default to std::nullopt,
  // such as mark, a bare case shows that the option is accepted and nothing else changes.
  const ParsedCase cases[] = {
      // Integer values: separate negative number, attached with "=", bare.
      {{"-c", "-1"}, [](Options& o) { o.columns = -1; }},
      {{"-c=-1"}, [](Options& o) { o.columns = -1; }},
      {{"-c-1"}, [](Options& o) { o.columns = -1; }},
      {{"-c"}, [](Options& o) { o.columns = std::nullopt; }},
      {{"--columns", "120"}, [](Options& o) { o.columns = 120; }},
      {{"--columns=+5"}, [](Options& o) { o.columns = 5; }},
      {{"-c", " 7 "}, [](Options& o) { o.columns = 7; }},
      {{"--page", "\t-3\n"}, [](Options& o) { o.page = -3; }},
      {{"--page", "9223372036854775807"}, [](Options& o) { o.page = 9223372036854775807LL; }},
      {{"--count", "50"}, [](Options& o) { o.count = 50; }},
      {{"--page", "2", "--count", "25"},
       [](Options& o) {
         o.page = 2;
         o.count = 25;
       }},
      {{"--state", "0"}, [](Options& o) { o.state = 0; }},
      // Choices of --format, and every spelling of a value.
      {{"-f"}, [](Options& o) { o.format = std::nullopt; }},
      {{"-fjson"}, [](Options& o) { o.format = "json"; }},
      {{"-f=json"}, [](Options& o) { o.format = "json"; }},
      {{"-f", "csv"}, [](Options& o) { o.format = "csv"; }},
      {{"--format=latex"}, [](Options& o) { o.format = "latex"; }},
      {{"--format", "syslog"}, [](Options& o) { o.format = "syslog"; }},
      {{"--form=html"}, [](Options& o) { o.format = "html"; }},
      {{"-f", "text", "-f", "json"}, [](Options& o) { o.format = "json"; }},
      {{"-d,"}, [](Options& o) { o.delim = ","; }},
      {{"-d=,"}, [](Options& o) { o.delim = ","; }},
      {{"-d", "\\t"}, [](Options& o) { o.delim = "\\t"; }},
      {{"-d", "-"}, [](Options& o) { o.delim = "-"; }},
      {{"-d="}, [](Options& o) { o.delim = ""; }},
      {{"-d", ""}, [](Options& o) { o.delim = ""; }},
      {{"-d"}, [](Options& o) { o.delim = std::nullopt; }},
      {{"--delimiter", "="}, [](Options& o) { o.delim = "="; }},
      // Texts are stored as typed; a bare option leaves no value.
      {{"-u"}, [](Options& o) { o.uri = std::nullopt; }},
      {{"-u", "https://example.org:1"}, [](Options& o) { o.uri = "https://example.org:1"; }},
      {{"-B", "2024-01-01 10:00"}, [](Options& o) { o.begin = "2024-01-01 10:00"; }},
      {{"-B"}, [](Options& o) { o.begin = std::nullopt; }},
      {{"--end=2024-02-01"}, [](Options& o) { o.end = "2024-02-01"; }},
      {{"-E", "-2.5"}, [](Options& o) { o.end = "-2.5"; }},
      {{"--search=-xyz"}, [](Options& o) { o.search = "-xyz"; }},
      {{"-S", " NOT x "}, [](Options& o) { o.search = " NOT x "; }},
      {{"-Sa=b"}, [](Options& o) { o.search = "a=b"; }},
      {{"-S=a=b"}, [](Options& o) { o.search = "a=b"; }},
      {{"-H", "node[1-3]", "-P", "sshd", "--pids", "1,2", "-L", "error,^neutral", "-F", "host,text"},
       [](Options& o) {
         // Lists and patterns stay whole: the parser neither splits at commas nor interprets
         // "[1-3]" or "^".
         o.hosts = "node[1-3]";
         o.procs = "sshd";
         o.pids = "1,2";
         o.labels = "error,^neutral";
         o.fields = "host,text";
       }},
      {{"--ids", "a,b"}, [](Options& o) { o.ids = "a,b"; }},
      {{"--mark"}, [](Options& o) { o.mark = std::nullopt; }},
      {{"--mark="}, [](Options& o) { o.mark = ""; }},
      {{"--mark", "x1"}, [](Options& o) { o.mark = "x1"; }},
      {{"--first", ""}, [](Options& o) { o.first = ""; }},
      // An optional value is not taken from an argument that is an option.
      {{"-S", "-A"},
       [](Options& o) {
         // search is std::nullopt by default as well, so it is all being true that proves "-A" was
         // parsed as an option and not swallowed as the search text.
         o.search = std::nullopt;
         o.all = true;
       }},
      {{"-u", "--web"},
       [](Options& o) {
         o.uri = std::nullopt;
         o.web = true;
       }},
      {{"-S", "--"}, [](Options& o) { o.search = std::nullopt; }},
      // Flags, short two-letter forms, repetition, abbreviations.
      {{"-nc", "-nh", "-A", "-A"},
       [](Options& o) {
         // The whole argument is looked up before its first two characters, which is how "-nc" is
         // found as a name of its own. Repeating a flag just sets it to true again.
         o.no_color = true;
         o.no_header = true;
         o.all = true;
       }},
      {{"--no-c", "--no-h"},
       [](Options& o) {
         // One more letter decides these: "--no" fits both options and is refused in UsageErrors,
         // while "--no-c" and "--no-h" each fit one.
         o.no_color = true;
         o.no_header = true;
       }},
      {{"--imp"}, [](Options& o) { o.importer = true; }},
      {{"--debug"}, [](Options& o) { o.debug = true; }},
      {{"--debug-"}, [](Options& o) { o.debug_filters = true; }},
      {{"--deli", ";"}, [](Options& o) { o.delim = ";"; }},
      {{"--tok", "--meta", "--rel", "--rep", "--filter", "--get", "--ref", "--wiz", "--set", "--we"},
       [](Options& o) {
         o.tokenize = o.metadata = o.relabel = o.report = o.filter_actions = o.get_filters = o.refresh =
             o.wizard = o.settings = o.web = true;
       }},
      {{"--st", "4"}, [](Options& o) { o.state = 4; }},
      {{"--"}, [](Options&) {}},
  };
  for (const ParsedCase& c : cases) {
    ParseOutcome outcome = parse(c.args);
    // A refused case ends the whole test here, since comparing the options of a failed parse would
    // only add noise. The label shows which row it was.
    ASSERT_TRUE(outcome.ok) << joined(c.args) << ": " << outcome.err;
    // Built anew for each row, so no change carries over from the row before.
    Options want;
    c.change(want);
    expect_same_options(outcome.options, want, joined(c.args));
    // The stream is left out of expect_same_options(), so it is checked here; no row gives --auth,
    // so it must stay null.
    EXPECT_EQ(outcome.options.auth, nullptr) << joined(c.args);
  }
}

// Each case: the arguments and a piece that the one error line must hold.
struct RefusedCase {
  std::vector<std::string> args;
  // Matched as a substring of the message, so a row can give just the part that matters to it.
  std::string problem;
};

// Which message appears depends on how far an argument gets. "--page" followed by "- 1" fails as
// an unrecognized option, because "- 1" starts with "-" and is not a number, so --page is left
// bare; "--page=- 1" reaches the integer conversion and fails there. "-ncx" is unknown even when
// cut to "-n", so it is quoted whole, whereas "-Ax" is cut to the known "-A" with the value "x",
// which a flag refuses.
TEST(ParseArguments, UsageErrors) {
  // The endings "No such file or directory" and "Is a directory" come from strerror(), so these
  // rows rely on its English wording. Messages about ambiguous options list the candidates in the
  // order the option lookup returns them.
  const RefusedCase cases[] = {
      {{"-f", "JSON"},
       "option -f/--format: invalid choice 'JSON' (choose from 'text', 'json', 'table', 'syslog', 'csv', "
       "'html', 'latex')"},
      {{"--format="}, "invalid choice ''"},
      {{"-B", "2024-01-01", "10:00"}, "unexpected argument '10:00'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"-fjson", "csv"}, "unexpected argument 'csv'"},
      {{"--mark=", "x"}, "unexpected argument 'x'"},
      {{"-1"}, "unexpected argument '-1'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "-A"}, "unexpected argument '-A'"},
      {{"--search", "-xyz"}, "unrecognized option '-xyz'"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus'"},
      {{"-x"}, "unrecognized option '-x'"},
      {{"-n"}, "unrecognized option '-n'"},
      {{"-ncx"}, "unrecognized option '-ncx'"},
      {{"--=x"}, "unrecognized option '--=x'"},
      {{"--no"}, "ambiguous option '--no' could match --no-color, --no-header"},
      {{"--de"}, "ambiguous option '--de' could match --delimiter, --debug-filters, --debug"},
      {{"--h"}, "ambiguous option '--h' could match --help, --hosts"},
      {{"--import=yes"}, "option --import: takes no value (given 'yes')"},
      {{"--imp=yes"}, "option --import: takes no value (given 'yes')"},
      {{"-nc=1"}, "option -nc/--no-color: takes no value (given '1')"},
      {{"-Ax"}, "option -A/--all: takes no value (given 'x')"},
      {{"--help=1"}, "option -h/--help: takes no value"},
      {{"-c", "x"}, "option -c/--columns: invalid integer value 'x'"},
      {{"-c", "1.5"}, "option -c/--columns: invalid integer value '1.5'"},
      {{"-c="}, "option -c/--columns: invalid integer value ''"},
      {{"--page=- 1"}, "option --page: invalid integer value '- 1'"},
      {{"--page", "- 1"}, "unrecognized option '- 1'"},
      {{"--count=1 2"}, "option --count: invalid integer value '1 2'"},
      {{"--state", "+"}, "option --state: invalid integer value '+'"},
      {{"--page", "99999999999999999999"},
       "option --page: integer value out of range '99999999999999999999'"},
      {{"-a"}, "option -a/--auth: expected one value"},
      {{"-a", "-A"}, "option -a/--auth: expected one value"},
      {{"--auth"}, "option -a/--auth: expected one value"},
      {{"-nc", "-a", "/nonexistent/auth.key", "--web"},
       "option -a/--auth: cannot open '/nonexistent/auth.key': No such file or directory"},
      {{"-a", "/"}, "option -a/--auth: cannot open '/': Is a directory"},
      {{"--auth="}, "option -a/--auth: cannot open '': No such file or directory"},
  };
  for (const RefusedCase& c : cases) {
    ParseOutcome outcome = parse(c.args);
    EXPECT_FALSE(outcome.ok) << joined(c.args);
    EXPECT_EQ(outcome.status, 2) << joined(c.args);
    EXPECT_TRUE(outcome.out.empty()) << joined(c.args);
    // The trailing space matters: it shows that the first option follows the program name on the
    // same line.
    EXPECT_TRUE(outcome.err.starts_with(std::string("usage: ") + kProgram + " ")) << outcome.err;
    // The message is the last line, after the usage summary.
    std::size_t last_line = outcome.err.rfind('\n', outcome.err.size() - 2) + 1;
    // The search for the line start began at size() - 2 to step over the closing newline. Starting
    // at the very end would find that newline itself and leave an empty message.
    std::string message = outcome.err.substr(last_line);
    EXPECT_TRUE(message.starts_with(std::string(kProgram) + ": error: ")) << message;
    // Searched in the message alone, because the usage summary above it also contains option names
    // and could match by accident.
    EXPECT_NE(message.find(c.problem), std::string::npos) << joined(c.args) << " gave: " << message;
    EXPECT_TRUE(message.ends_with("\n")) << message;
    // A refused command line must hand no stream back, whether opening failed or --auth was never
    // reached.
    EXPECT_EQ(outcome.options.auth, nullptr) << joined(c.args);
  }
}

// The same three arguments give opposite results by order: with "-f JSON" first the bad choice
// ends the scan with status 2 before "-h" is seen, and with "-h" first the scan ends with status 0
// before the bad choice is looked at.
TEST(ParseArguments, ProcessesLeftToRightUpToTheFirstProblemOrHelp) {
  EXPECT_EQ(parse({"-f", "JSON", "-h"}).status, 2);
  ParseOutcome help = parse({"-h", "-f", "JSON"});
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(help.ok);
  EXPECT_TRUE(help.err.empty());
}

// A throw-away folder with a key file, removed at the end of the test.
class AuthOption : public testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test processes that run at the same time out of each other's folders.
    // Tests within one process reuse the name one after another.
    folder_ = std::filesystem::temp_directory_path() / ("options_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    key_ = (folder_ / "auth.key").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the parser later opens complete contents.
    std::ofstream(key_) << "first-key\n";
    other_key_ = (folder_ / "other.key").string();
    std::ofstream(other_key_) << "second-key\n";
  }
  // GoogleTest also calls this after a failed ASSERT in the test body, so the folder does not
  // outlive a failing test.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Reads from the current position until fread() returns 0, at end of file or on an error. Only
  // the n bytes just read are appended, as the buffer has no terminator. The stream stays open for
  // the caller to close.
  static std::string read_all(std::FILE* stream) {
    std::string text;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
  }

  std::filesystem::path folder_;
  std::string key_, other_key_;
};

// All five spellings must yield the same path: separate, attached directly, attached after "=", in
// the long form with "=", and abbreviated to "--au". Reading the contents back shows that the
// stream belongs to the right file and has not been read from yet.
TEST_F(AuthOption, OpensTheFileWhileParsing) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-a", key_},
                                               {"-a" + key_},
                                               {"-a=" + key_},
                                               {"--auth=" + key_},
                                               {"--au", key_}}) {
    ParseOutcome outcome = parse(args);
    ASSERT_TRUE(outcome.ok) << joined(args) << outcome.err;
    ASSERT_NE(outcome.options.auth, nullptr);
    // Fatal on purpose: with stdin here, the read below could wait for input and the fclose()
    // would close the process's standard input.
    ASSERT_NE(outcome.options.auth, stdin);
    EXPECT_EQ(read_all(outcome.options.auth), "first-key\n");
    // ParseOutcome holds a plain FILE pointer that nothing closes on destruction, so each pass
    // closes its own.
    std::fclose(outcome.options.auth);
  }
}

// Both files are opened in turn. The parser opens the second before it closes the first and
// replaces the pointer, so one stream is left to close here. The "-A" in between shows that the
// two need not be adjacent.
TEST_F(AuthOption, LastOneCounts) {
  ParseOutcome outcome = parse({"-a", key_, "-A", "--auth", other_key_});
  ASSERT_TRUE(outcome.ok) << outcome.err;
  EXPECT_EQ(read_all(outcome.options.auth), "second-key\n");
  std::fclose(outcome.options.auth);
}

// A lone "-" does not count as an option, so it can be the value of "-a". "-a-" reaches the same
// result as an attached value. Nothing is closed here, because the stream is the process's own
// stdin.
TEST_F(AuthOption, DashIsStandardInput) {
  ParseOutcome outcome = parse({"-a", "-", "-nc"});
  ASSERT_TRUE(outcome.ok) << outcome.err;
  EXPECT_EQ(outcome.options.auth, stdin);
  EXPECT_TRUE(outcome.options.no_color);
  EXPECT_EQ(parse({"-a-"}).options.auth, stdin);
}

// Opening a folder for reading succeeds on Linux, so this message depends on the parser's separate
// directory check after fopen(), not on a failed open.
TEST_F(AuthOption, NamesTheFolderItCannotRead) {
  ParseOutcome outcome = parse({"--auth", folder_.string()});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("cannot open '" + folder_.string() + "': Is a directory"), std::string::npos)
      << outcome.err;
}

// The key file is already open when "--bogus" is reached. The error path closes it and resets the
// pointer, so the caller has nothing to release.
TEST_F(AuthOption, ALaterProblemStillFails) {
  ParseOutcome outcome = parse({"-a", key_, "--bogus"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.options.auth, nullptr);
}

// The options that the help and the usage summary show, in table order,
// with the value name each one shows.
const std::vector<std::pair<std::string, std::string>> kVisible = {
    {"-h, --help", ""},
    {"-u, --uri [URI]", "URI to infer server (default is https://localhost:13206)"},
    {"-a, --auth /path/to/auth.key", "Path to authorization key for API"},
    {"-f, --format [FORMAT]", "Which format to output in (default is table)"},
    {"-d, --delimiter [DELIM]", "Delimiter used with 'text' output format (default is tab)"},
    {"-nc, --no-color", "Remove text coloring from output"},
    {"-nh, --no-header", "Hides header if using 'text' output format"},
    {"-c, --columns [NUM]", "How many characters to use for text column, use -1 to disable"},
    {"-S, --search [SEARCH]", "Full-text search; uses boolean operators AND, OR, NOT (optional)"},
    {"-A, --all", "Select from all events available in database"},
    {"-B, --begin [YYYY-MM-DD [HH:MM[:SS]]]",
     "Beginning or range for query (ignored if --all used) (optional)"},
    {"-E, --end [YYYY-MM-DD [HH:MM[:SS]]]", "End of range for query (ignored if --all used) (optional)"},
    {"-H, --hosts [HOSTS,...]", "Comma-separated list of hosts to query (supports Slurm syntax) (optional)"},
    {"-P, --procs [PROC,...]", "Comma-separated list of process names to query (optional)"},
    {"--pids [PIDS]", "Comma-separated list of process IDs to query (optional)"},
    {"-L, --labels [LABEL,...]", "Comma-separated list of labels to query (optional)"},
    {"-F, --fields [FIELD,...]", "Filter and/or reorder fields presented (optional)"},
    {"--page [PAGE]", "Turn on pagination (requires --count, starts at 1)"},
    {"--count [COUNT]", "How many entries per page for pagination (needs --page)"},
    {"--import", "Import backlog of syslog messages over STDIN"},
};

// Searched for as plain substrings of the whole text, so a visible option's description must not
// mention them either. A shortened entry covers longer names: "--debug" also catches
// "--debug-filters".
const char* const kHidden[] = {"--ids",     "--tokenize", "--metadata", "--relabel", "--report",
                               "--debug",   "--filter",   "--get-",     "--refresh", "--wizard",
                               "--setting", "--web",      "--mark",     "--first",   "--state"};

TEST(Help, ListsTheVisibleOptionsInOrderOnStandardOutput) {
  // "--he" is long enough to be unique, whereas "--h" would also fit --hosts. The "-nc" in front
  // must not disturb the help, and "--bogus" behind it must never be reached.
  for (const char* flag : {"-h", "--help", "--he"}) {
    ParseOutcome outcome = parse({"-nc", flag, "--bogus"});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.err.empty());
    const std::string& help = outcome.out;
    EXPECT_TRUE(
        help.starts_with(std::string("usage: ") + kProgram + " [-h] [-u [URI]] [-a /path/to/auth.key]"))
        << help;
    // The first match may be a wrapped line of the usage summary. That does no harm as a starting
    // point, because the searches below ask for a complete entry line.
    std::size_t at = help.find("\n  ");
    ASSERT_NE(at, std::string::npos) << help;
    for (const auto& [forms, text] : kVisible) {
      std::size_t line = help.find("\n  " + forms + "\n", at);
      ASSERT_NE(line, std::string::npos) << forms << " missing or out of order in:\n" << help;
      // Moving past the match forces the next entry to come later in the text, which is what
      // checks the order.
      at = line + 1;
      if (!text.empty()) {
        // The help text must start right after the six-space indent of the next line. For "  -nc,
        // --no-color", 17 characters long, the newline is at at + 17, so the text has to begin at
        // at + 17 + 1 + 6 = at + 24.
        EXPECT_EQ(help.find(text + "\n", at), help.find('\n', at) + 1 + 6) << forms;
      }
    }
    for (const char* hidden : kHidden) EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
  }
}

TEST(Help, UsageSummaryShowsEveryVisibleOptionAndNoHiddenOne) {
  // An ambiguous option is just a convenient way to get the usage summary, which goes in front of
  // every usage error.
  std::string usage = parse({"--no"}).err;
  // Drops the message line, which is not wrapped: here it has 89 characters and would fail the
  // width check below. The newline that ends the summary is kept, so the loop sees its last line
  // too.
  usage = usage.substr(0, usage.rfind(kProgram + std::string(": error:")));
  for (const char* item : {"[-h]",
                           "[-u [URI]]",
                           "[-a /path/to/auth.key]",
                           "[-f [FORMAT]]",
                           "[-d [DELIM]]",
                           "[-nc]",
                           "[-nh]",
                           "[-c [NUM]]",
                           "[-S [SEARCH]]",
                           "[-A]",
                           "[-B [YYYY-MM-DD [HH:MM[:SS]]]]",
                           "[-E [YYYY-MM-DD [HH:MM[:SS]]]]",
                           "[-H [HOSTS,...]]",
                           "[-P [PROC,...]]",
                           "[--pids [PIDS]]",
                           "[-L [LABEL,...]]",
                           "[-F [FIELD,...]]",
                           "[--page [PAGE]]",
                           "[--count [COUNT]]",
                           "[--import]"})
    EXPECT_NE(usage.find(item), std::string::npos) << item << " in:\n" << usage;
  for (const char* hidden : kHidden) EXPECT_EQ(usage.find(hidden), std::string::npos) << hidden;
  std::size_t start = 0;
  // end - start leaves out the newline, so a line may have exactly 79 visible characters.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << usage;
}

TEST(GetArguments, ReturnsHelpAndUsageErrorsWithoutEndingTheProcess) {
  // Builds the argument array the way main() receives it: pointers to writable strings, then a
  // null pointer that the count leaves out. The pointers refer to the lambda's own copy of args,
  // which must not be resized after they are taken and lives until get_arguments() returns.
  auto run = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return get_arguments(static_cast<int>(args.size()), argv.data());
  };
  const ParseOutcome usage_error = run({"/opt/x/vestrimo-client", "-f", "JSON"});
  EXPECT_FALSE(usage_error.ok);
  EXPECT_EQ(usage_error.status, 2);
  EXPECT_EQ(usage_error.out, "");
  EXPECT_TRUE(usage_error.err.starts_with("usage: /opt/x/vestrimo-client ")) << usage_error.err;
  EXPECT_NE(
      usage_error.err.find("\n/opt/x/vestrimo-client: error: option -f/--format: invalid choice 'JSON'"),
      std::string::npos)
      << usage_error.err;
  // This second call in the same process shows that the earlier program name does not linger: the
  // summary must now start with "usage: vc ".
  const ParseOutcome help = run({"vc", "--help"});
  EXPECT_FALSE(help.ok);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: vc ")) << help.out;
  EXPECT_EQ(help.err, "");
}

// The arguments are named strings because argv needs writable char pointers, which string literals
// cannot supply.
TEST(GetArguments, ReturnsTheOptionsAndRecordsTheProgramName) {
  std::string name = "../relative/vestrimo-client";
  std::string flag = "--web";
  std::string format = "-fsyslog";
  char* argv[] = {name.data(), flag.data(), format.data(), nullptr};
  const ParseOutcome outcome = get_arguments(3, argv);
  ASSERT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.options.web);
  EXPECT_EQ(outcome.options.format, "syslog");
  // The name is recorded exactly as typed, with its relative path. It stays set after this test,
  // which does not affect parse(), since that passes its own program name.
  EXPECT_EQ(base::program_name, name);
}

}  // namespace
}  // namespace vestrimo::cli
