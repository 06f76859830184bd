// The run driver: options, input document, credential and certificate, then
// the first command of the chain that applies, else the event query. Every
// way a run can end passes through run(), which removes the temporary
// certificate file and turns failures into messages and exit statuses.
#include "cli/driver.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/options.h"
#include "base/output_buffer.h"
#include "cli/credentials.h"
#include "cli/options.h"
#include "cli/process_guard.h"
#include "intake/import.h"
#include "intake/tokenize.h"
#include "query/query.h"
#include "server/document.h"
#include "server/fetch.h"
#include "server/operations.h"

namespace vestrimo::cli {

namespace {

// Runs the command line's one command and returns the exit status: 0, or
// the status of the help or a usage error. Every other end is thrown. The
// temporary certificate file goes after a command of the chain, and where
// the event query says.
int run_command(Credentials& credentials, int argc, char** argv, base::OutputBuffer& out) {
  guard_process();  // before the first file is opened
  const ParseOutcome parsed = get_arguments(argc, argv);
  if (!parsed.ok) {
    // The help reaches standard output at run()'s final flush, which
    // reports a failed write as it does for every command.
    out.text += parsed.out;
    std::fwrite(parsed.err.data(), 1, parsed.err.size(), stderr);
    return parsed.status;
  }
  const base::Options& args = parsed.options;
  json::Json json = json::JsonObject{};
  json::Json meta = json::JsonObject{};
  if (base::has_bridge_command(args)) {
    server::Document document = server::parse_document(server::read_stdin(), args);
    json = std::move(document.json);
    meta = std::move(document.meta);
  }
  credentials = resolve_credentials(args, meta);
  const server::Context context{args.uri, credentials.cert, request_headers(credentials.auth)};

  // The command chain: the import, the probe, then the operations in their
  // order; the event query when none applies.
  if (args.importer) {
    intake::import_syslog(context);
  } else if (args.tokenize) {
    intake::tokenize(context, out);
  } else if (const server::Operation* operation = server::selected_operation(args)) {
    server::run_operation(*operation, context, json, args, out);
  } else {
    // The query says whether the file goes before what is left to print.
    const query::QueryResult result = query::send_query(args, std::move(json), context, out);
    if (query::removes_certificate_first(result)) {
      remove_temporary_certificate(credentials);
      query::print_query_result(result, args, out);
      return 0;
    }
    query::print_query_result(result, args, out);
  }
  remove_temporary_certificate(credentials);
  return 0;
}

void report_failure(const std::string& message) {
  const std::string line = base::program_name + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Removes the temporary certificate file on a path that already failed; a
// failed removal is reported beside the first failure.
void remove_after_failure(Credentials& credentials) {
  try {
    remove_temporary_certificate(credentials);
  } catch (const base::Failure& failure) {
    report_failure(failure.what());
  }
}

}  // namespace

int run(int argc, char** argv) {
  // A reader that goes away must give a write error, not kill the run.
  std::signal(SIGPIPE, SIG_IGN);

  // The one writer of standard output, and its only buffer: every command
  // prints through it.
  base::OutputBuffer out(STDOUT_FILENO);
  // Output already written stays written when the run fails: what is
  // pending goes out before the message; a failure to write it is reported
  // at the end, after the message.
  std::optional<std::string> unwritten;
  const auto write_pending = [&] {
    try {
      out.flush();
    } catch (const base::Failure& failure) {
      unwritten = failure.what();
    }
  };
  Credentials credentials;
  int status = 0;
  try {
    status = run_command(credentials, argc, argv, out);
  } catch (const base::Quit& quit) {
    write_pending();
    remove_after_failure(credentials);
    base::eprint(quit.message);
    status = quit.status;
  } catch (const base::Failure& failure) {
    write_pending();
    report_failure(failure.what());
    remove_after_failure(credentials);
    status = 1;
  } catch (const std::bad_alloc&) {
    write_pending();
    report_failure("out of memory");
    remove_after_failure(credentials);
    status = 1;
  } catch (const std::exception& error) {
    write_pending();
    report_failure(error.what());
    remove_after_failure(credentials);
    status = 1;
  }
  // Output that could not be written is a failure, not a success: the
  // result of a command, the help included.
  write_pending();
  if (unwritten) {
    report_failure(*unwritten);
    status = 1;
  }
  return status;
}

}  // namespace vestrimo::cli
