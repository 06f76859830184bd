#include "intake/import.h"

#include <unistd.h>

#include <exception>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/operator_notes.h"
#include "base/utf8.h"
#include "intake/digest.h"
#include "intake/digest_reply.h"
#include "intake/digest_set.h"
#include "intake/import_progress.h"
#include "intake/line_reader.h"
#include "intake/normal_form.h"
#include "intake/pipe_append.h"
#include "server/reply_success.h"

namespace vestrimo::intake {
namespace {

// A line whose digest is known and whose lookup is still to come.
struct Pending {
  std::string_view as_read;
  Digest digest;
};
constexpr std::size_t kGroup = 16;

// The digest of the normal form of a line as read, or nothing for an empty
// line. Input that is not UTF-8 and lines of the wrong shape are unexpected
// failures naming the line. `normal` is scratch space, reused across lines.
std::optional<Digest> line_digest(std::string_view as_read, unsigned long long line_number,
                                  std::string& normal) {
  std::string_view line = without_line_feed(as_read);
  if (line.empty()) return std::nullopt;
  if (!base::valid_utf8(line))
    base::fail("input line " + std::to_string(line_number) + " is not valid UTF-8");
  normal.clear();
  try {
    append_normal_form(line, normal);
  } catch (const base::Failure& failure) {
    base::fail("input line " + std::to_string(line_number) + ": " + failure.what());
  }
  return sha256(normal);
}

}  // namespace

void import_syslog(const server::Context& context) {
  // The digests go into their set while the reply arrives; the rest of the
  // reply is read as a value.
  DigestReply parsed = receive_digest_reply(context);
  if (!parsed.reply.is_object()) base::fail("the reply to the digest request is not a JSON object");
  const server::JsonObject& object = parsed.reply.as_object();

  if (!server::reports_success(object)) base::quit(server::reported_error(object, 1));
  const server::Json* hashes = server::find(object, "hashes");
  if (hashes != nullptr && !hashes->is_array()) base::fail("the reply's \"hashes\" is not an array");
  const server::Json* named_pipe = server::find(object, "named_pipe");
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
  parsed.reply = server::Json();  // the digests live on in `lookup` only

  // The lines of each block in groups: first the digests of a group, with
  // the slots where their lookups start prefetched, then the lookups and
  // the forwarding in input order. The cache misses of a large set then
  // overlap. A bad line ends the group: the lines before it are still
  // handled, then the failure goes on.
  std::string normal;
  unsigned long long line_number = 0;
  Pending pending[kGroup];
  ImportProgress progress;
  try {
    read_line_blocks(STDIN_FILENO, [&](std::string_view block) {
      while (!block.empty()) {
        std::size_t count = 0;
        std::exception_ptr failure;
        while (count < kGroup && !block.empty()) {
          std::string_view as_read = next_line(block);
          ++line_number;
          try {
            std::optional<Digest> digest = line_digest(as_read, line_number, normal);
            if (!digest) continue;
            prefetch(lookup, *digest);
            pending[count++] = {as_read, *digest};
          } catch (const base::Failure&) {
            failure = std::current_exception();
            break;
          }
        }
        for (std::size_t i = 0; i < count; ++i) {
          if (contains(lookup, pending[i].digest)) continue;
          append_to_pipe(pipe, pending[i].as_read);
          ++progress.forwarded;
        }
        progress.lines_read = line_number;
        if (failure) std::rethrow_exception(failure);
      }
      show_progress(progress);
    });
  } catch (...) {
    close_progress_line(progress);
    throw;
  }
  show_summary(progress);
}

}  // namespace vestrimo::intake
