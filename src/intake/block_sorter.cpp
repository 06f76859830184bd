#include "intake/block_sorter.h"

#include <exception>
#include <optional>

#include "base/failure.h"
#include "base/utf8.h"
#include "intake/digest.h"
#include "intake/line_reader.h"
#include "intake/normal_form.h"

namespace vestrimo::intake {
namespace {

// Blocks shorter than this are sorted on the calling thread alone: handing
// over part of a few lines costs more than hashing them.
constexpr std::size_t kSplitBytes = 16 << 10;

// The digest of the normal form of `line` (no line feed) into `digest`, or
// false for an empty line. A line that is not UTF-8 or of the wrong shape
// sets `fault` to its message after "input line N".
bool line_digest(std::string_view line, std::string& normal, Digest& digest, std::string& fault) {
  if (line.empty()) return false;
  if (!base::valid_utf8(line)) {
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

// Sorts the lines of `lines` into `share`, up to and including the first
// bad line: first the digests of all of them, then the lookups together,
// which go through the set in its own order.
void sort_share(std::string_view lines, const DigestSet& known, BlockSorter::Share& share) {
  share.unknown.clear();
  share.hashed.clear();
  share.digests.clear();
  share.lines = 0;
  share.fault.clear();
  while (!lines.empty()) {
    std::string_view as_read = next_line(lines);
    ++share.lines;
    Digest digest;
    if (line_digest(without_line_feed(as_read), share.normal, digest, share.fault)) {
      share.hashed.push_back(as_read);
      share.digests.push_back(digest);
    } else if (!share.fault.empty()) {
      break;
    }
  }
  const std::size_t count = share.digests.size();
  if (share.found_room < count) {
    share.found = std::make_unique<bool[]>(count);
    share.found_room = count;
  }
  contains_all(known, share.digests.data(), count, share.found.get());
  for (std::size_t i = 0; i < count; ++i) {
    if (!share.found[i]) share.unknown.push_back(share.hashed[i]);
  }
}

}  // namespace

void BlockSorter::sort(std::string_view block, unsigned long long first_line, SortedBlock& out) {
  std::string_view first = block;
  std::string_view second;
  if (block.size() >= kSplitBytes) {
    // The helper takes the larger share: this thread also reads the input
    // and writes the unknown lines.
    const std::size_t middle = block.find('\n', block.size() / 16 * 7);
    if (middle != std::string_view::npos) {
      first = block.substr(0, middle + 1);
      second = block.substr(middle + 1);
    }
  }
  if (!second.empty()) {
    helper_.start([this, second] { sort_share(second, known_, shares_[1]); });
  }
  // The helper reads the block until it is waited for, whatever happens here.
  std::exception_ptr thrown;
  try {
    sort_share(first, known_, shares_[0]);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!second.empty()) {
    try {
      helper_.wait();
    } catch (...) {
      if (!thrown) thrown = std::current_exception();
    }
  }
  if (thrown) std::rethrow_exception(thrown);

  out.unknown.assign(shares_[0].unknown.begin(), shares_[0].unknown.end());
  out.lines = shares_[0].lines;
  out.fault.clear();
  const Share* bad = !shares_[0].fault.empty() ? &shares_[0] : nullptr;
  if (bad == nullptr && !second.empty()) {
    out.unknown.insert(out.unknown.end(), shares_[1].unknown.begin(), shares_[1].unknown.end());
    out.lines += shares_[1].lines;
    if (!shares_[1].fault.empty()) bad = &shares_[1];
  }
  if (bad != nullptr) out.fault = "input line " + std::to_string(first_line + out.lines - 1) + bad->fault;
}

}  // namespace vestrimo::intake
