#include "intake/import.h"

#include <unistd.h>

#include <exception>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/operator_notes.h"
#include "intake/block_sorter.h"
#include "intake/digest_reply.h"
#include "intake/digest_set.h"
#include "intake/import_progress.h"
#include "intake/line_reader.h"
#include "intake/pipe_append.h"
#include "server/reply_success.h"

namespace vestrimo::intake {

void import_syslog(const server::Context& context) {
  // The digests go into their set while the reply arrives; the rest of the
  // reply is read as a value.
  DigestReply parsed = receive_digest_reply(context);
  if (!parsed.reply.is_object()) base::fail("the reply to the digest request is not a JSON object");
  const json::JsonObject& object = parsed.reply.as_object();

  if (!server::reports_success(object))
    base::quit(server::reported_error(object, server::CheckedRequest::kDigests));
  const json::Json* hashes = json::find(object, "hashes");
  if (hashes != nullptr && !hashes->is_array()) base::fail("the reply's \"hashes\" is not an array");
  const json::Json* named_pipe = json::find(object, "named_pipe");
  if (named_pipe != nullptr && !named_pipe->is_null() && !named_pipe->is_string()) {
    base::fail("the reply's \"named_pipe\" is neither null nor a text");
  }
  // Nothing to compare against, or nowhere to write: done before any input
  // is read. A "hashes" array is always lifted out of the reply, so its
  // length is the lifted count.
  const std::size_t hash_count = hashes != nullptr ? parsed.lifted.value_or(0) : 0;
  if (hash_count == 0) {
    base::note("import: the server lists no digests, so standard input was not read");
    return;
  }
  if (named_pipe == nullptr || named_pipe->is_null()) {
    base::note("import: the server names no pipe to write to, so standard input was not read");
    return;
  }

  const std::string pipe = named_pipe->as_string();
  const DigestSet lookup = std::move(parsed.known);
  parsed.reply = json::Json();  // the digests live on in `lookup` only

  // Each block is sorted, then its unknown lines go to the pipe in input
  // order. A bad line ends the block: the lines before it are still
  // forwarded, then the import fails naming it. While the helper thread
  // sorts a block, this thread reads the next one if that needs no waiting
  // (a block is still handled before more input arrives), then helps.
  LineBlockReader reader(STDIN_FILENO);
  BlockSorter sorter(lookup);  // after the reader: ends (waits) before the blocks go
  SortedBlock sorted;
  unsigned long long line_number = 0;
  ImportProgress progress;
  try {
    std::optional<std::string_view> block = reader.next();
    while (block) {
      sorter.start(*block, line_number + 1);
      std::optional<std::string_view> following;
      bool read_ahead = false;
      std::exception_ptr read_failure;  // reported after this block's lines
      try {
        if (reader.ready()) {
          following = reader.next();
          read_ahead = true;
        }
      } catch (...) {
        read_failure = std::current_exception();
      }
      sorter.finish(sorted);
      for (std::string_view line : sorted.unknown) {
        append_to_pipe(pipe, line);
        ++progress.forwarded;
      }
      line_number += sorted.lines;
      progress.lines_read = line_number;
      if (!sorted.fault.empty()) base::fail(sorted.fault);
      if (read_failure) std::rethrow_exception(read_failure);
      show_progress(progress);
      block = read_ahead ? following : reader.next();
    }
  } catch (...) {
    close_progress_line(progress);
    throw;
  }
  show_summary(progress);
}

}  // namespace vestrimo::intake
