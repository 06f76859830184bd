#include "intake/block_sorter.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "base/failure.h"
#include "base/utf8.h"
#include "intake/digest.h"
#include "intake/line_reader.h"
#include "intake/normal_form.h"

namespace vestrimo::intake {
namespace {

// Blocks are cut into pieces of about this size; a block of one piece is
// sorted on the calling thread alone, since handing over a few lines costs
// more than hashing them. Small pieces let both threads end a block at
// nearly the same time.
constexpr std::size_t kPieceBytes = 32 << 10;

// The digest of the normal form of `line` (no line feed) into `digest`, or
// false for an empty line. A line that is not UTF-8 (checked unless
// `known_utf8`) or of the wrong shape sets `fault` to its message after
// "input line N".
bool line_digest(std::string_view line, bool known_utf8, std::string& normal, Digest& digest,
                 std::string& fault) {
  if (line.empty()) return false;
  if (!known_utf8 && !base::valid_utf8(line)) {
    fault = " is not valid UTF-8";
    return false;
  }
  normal.clear();
  try {
    append_normal_form(line, normal);
  } catch (const base::Failure& failure) {
    fault = std::string(": ") + failure.what();
    return false;
  }
  digest = sha256(normal);
  return true;
}

// Sorts the lines of `lines` into `result`, up to and including the first
// bad line: first the digests of all of them, then their lookups together.
void sort_piece(std::string_view lines, const DigestSet& known, BlockSorter::SortedPiece& result) {
  result.unknown.clear();
  result.hashed.clear();
  result.digests.clear();
  result.lines = 0;
  result.fault.clear();
  // A line feed is never part of a longer UTF-8 sequence, so when the whole
  // piece is UTF-8, so is each line: one pass instead of one per line.
  const bool known_utf8 = base::valid_utf8(lines);
  while (!lines.empty()) {
    std::string_view as_read = next_line(lines);
    ++result.lines;
    Digest digest;
    if (line_digest(without_line_feed(as_read), known_utf8, result.normal, digest, result.fault)) {
      result.hashed.push_back(as_read);
      result.digests.push_back(digest);
    } else if (!result.fault.empty()) {
      break;
    }
  }
  const std::size_t count = result.digests.size();
  if (result.found_room < count) {
    result.found = std::make_unique<bool[]>(count);
    result.found_room = count;
  }
  contains_all(known, result.digests.data(), count, result.found.get());
  for (std::size_t i = 0; i < count; ++i) {
    if (!result.found[i]) result.unknown.push_back(result.hashed[i]);
  }
}

}  // namespace

void BlockSorter::start(std::string_view block, unsigned long long first_line) {
  if (started_) throw std::logic_error("block sorter: the block started last is not finished");
  pieces_.clear();
  for (std::size_t at = 0; at < block.size();) {
    std::size_t end = block.size();
    if (end - at > kPieceBytes) {
      const std::size_t line_feed = block.find('\n', at + kPieceBytes - 1);
      if (line_feed != std::string_view::npos) end = line_feed + 1;
    }
    pieces_.push_back(block.substr(at, end - at));
    at = end;
  }
  if (sorted_.size() < pieces_.size()) sorted_.resize(pieces_.size());
  next_piece_.store(0, std::memory_order_relaxed);
  first_line_ = first_line;
  started_ = true;
  if (pieces_.size() > 1) helper_.start([this] { take_pieces(); });
}

void BlockSorter::take_pieces() {
  for (std::size_t piece; (piece = next_piece_.fetch_add(1, std::memory_order_relaxed)) < pieces_.size();) {
    sort_piece(pieces_[piece], known_, sorted_[piece]);
  }
}

void BlockSorter::finish(SortedBlock& out) {
  if (!started_) throw std::logic_error("block sorter: no block was started");
  started_ = false;
  // The helper reads the block until it is waited for, whatever happens here.
  std::exception_ptr thrown;
  try {
    take_pieces();
  } catch (...) {
    thrown = std::current_exception();
  }
  try {
    helper_.wait();  // at once when it was not started for this block
  } catch (...) {
    if (!thrown) thrown = std::current_exception();
  }
  if (thrown) std::rethrow_exception(thrown);

  out.unknown.clear();
  out.lines = 0;
  out.fault.clear();
  for (std::size_t piece = 0; piece < pieces_.size(); ++piece) {
    const SortedPiece& result = sorted_[piece];
    out.unknown.insert(out.unknown.end(), result.unknown.begin(), result.unknown.end());
    out.lines += result.lines;
    if (!result.fault.empty()) {
      out.fault = "input line " + std::to_string(first_line_ + out.lines - 1) + result.fault;
      break;
    }
  }
}

void BlockSorter::sort(std::string_view block, unsigned long long first_line, SortedBlock& out) {
  start(block, first_line);
  finish(out);
}

}  // namespace vestrimo::intake
