// Sorting the input lines of a block into those the server already holds
// and those to forward. Hashing the lines is most of the import's work, so a
// large block is cut into pieces that a helper thread and the calling thread
// take in turn, whichever is free first; the outcome is exactly that of
// handling the lines one by one.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "intake/digest.h"
#include "intake/digest_set.h"
#include "intake/helper_thread.h"

namespace vestrimo::intake {

// What sorting a block found, in input order.
struct SortedBlock {
  std::vector<std::string_view> unknown;  // lines to forward, as read (views into the block)
  unsigned long long lines = 0;           // lines looked at, a bad line that ended the block included
  std::string fault;                      // the message naming that bad line; empty when there was none
};

class BlockSorter {
 public:
  // Sorts against `known`, which must stay unchanged while the sorter lives.
  explicit BlockSorter(const DigestSet& known) : known_(known) {}

  // Starts sorting the lines of `block` (see next_line), the first of which
  // is input line `first_line`: the helper thread starts on its pieces at
  // once, so the caller can do other work (read the next block) before
  // finish. The block must stay in place until then. Refuses
  // (std::logic_error) while the block started last is not finished.
  void start(std::string_view block, unsigned long long first_line);

  // Sorts the pieces of the started block that the helper has not taken,
  // waits for the helper, and puts into `out`, replacing what it held, what
  // sorting found. An empty line is neither known nor forwarded. The first
  // line that is not UTF-8 or not of syslog shape ends the block: `out` then
  // holds the unknown lines before it and a message naming it by its input
  // line number, and no line after it. Failures of another kind (memory) are
  // thrown once no thread uses the block any more. Refuses
  // (std::logic_error) when no block was started.
  void finish(SortedBlock& out);

  // start and finish at once.
  void sort(std::string_view block, unsigned long long first_line, SortedBlock& out);

  // A piece of a block, sorted by one thread. `fault` is the bad line's
  // message after "input line N".
  struct SortedPiece {
    std::vector<std::string_view> unknown;
    unsigned long long lines = 0;
    std::string fault;
    // Scratch space, kept across blocks: normal forms, the lines with a
    // digest and their digests, and which of these the set holds.
    std::string normal;
    std::vector<std::string_view> hashed;
    std::vector<Digest> digests;
    std::unique_ptr<bool[]> found;
    std::size_t found_room = 0;
  };

 private:
  // Sorts pieces of the started block until none is left to take.
  void take_pieces();

  const DigestSet& known_;
  std::vector<std::string_view> pieces_;  // of the started block
  std::vector<SortedPiece> sorted_;       // one per piece, kept across blocks
  std::atomic<std::size_t> next_piece_{0};
  unsigned long long first_line_ = 0;
  bool started_ = false;
  HelperThread helper_;  // last: ends before the members its task uses
};

}  // namespace vestrimo::intake
