// The run driver: options, input document, credential and certificate, then
// the first command of the chain that applies, else the event query. Every
// way a run can end passes through run(), which removes the temporary
// certificate file and turns failures into messages and exit statuses.
#include "cli/driver.h"

#include <csignal>
#include <cstdio>
#include <new>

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
#include "server/exchange.h"
#include "server/operations.h"
#include "server/wizard.h"

namespace vestrimo::cli {

namespace {

// Runs the first command of the chain whose test holds; false when none does.
bool run_chain(const base::Options& args, json::Json& json, const server::Context& context,
               base::OutputBuffer& out) {
  const auto has_text = [](const std::optional<std::string>& value) { return value && !value->empty(); };
  if (args.importer) {
    intake::import_syslog(context);
  } else if (args.tokenize) {
    intake::tokenize(context, out);
  } else if (args.relabel) {
    server::add_revision(context, json, out);
  } else if (args.report) {
    server::get_report(context, json, out);
  } else if (args.filter_actions) {
    server::filter_actions(context, json, out);
  } else if (args.get_filters) {
    server::get_filters(context, json, out);
  } else if (args.debug_filters) {
    server::debug_filters(context, json, out);
  } else if (args.refresh) {
    server::get_refresh(context, json, out);
  } else if (args.wizard) {
    server::run_wizard(context, json, out);
  } else if (args.settings) {
    server::get_settings(context, json, out);
  } else if (has_text(args.mark)) {
    server::mark_ids(args, context, out);
  } else if (has_text(args.first)) {
    query::get_first_ts(args, context, out);
  } else {
    return false;
  }
  return true;
}

// Runs the command line's one command and returns the exit status: 0, or
// the status of the help or a usage error. Every other end is thrown.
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
  if (run_chain(args, json, context, out)) {
    remove_temporary_certificate(credentials);
    return 0;
  }
  query::run_query(
      args, std::move(json), context, [&credentials] { remove_temporary_certificate(credentials); }, out);
  return 0;
}

void report_failure(const std::string& message) {
  std::fflush(stdout);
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
  if (argc > 0 && argv[0]) base::program_name = argv[0];
  // A reader that goes away must give a write error, not kill the run.
  std::signal(SIGPIPE, SIG_IGN);
  static char stdout_buffer[1 << 16];
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

  // The one writer of standard output: every command prints through it.
  base::OutputBuffer out(stdout);
  // Output already written stays written when the run fails: what is
  // pending goes out before the message (a failure to write it is the
  // stream's, reported at the final flush).
  const auto write_pending = [&out] {
    try {
      out.flush();
    } catch (const base::Failure&) {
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
  try {
    out.flush();
    base::flush_standard_output();
  } catch (const base::Failure& failure) {
    report_failure(failure.what());
    status = 1;
  }
  return status;
}

}  // namespace vestrimo::cli
