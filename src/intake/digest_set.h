// The set of digests that the server already holds: 32-byte keys in one
// open-addressing table (linear probing), with a one-byte tag per slot kept
// apart from the slots. A search reads the tags, which are few megabytes even
// for millions of digests and stay in the caches, and then reads the one slot
// whose tag matches: a lookup or an insert costs one access to the large
// table, and that access can be asked for ahead.
#pragma once

#include <cstddef>
#include <memory>

#include "intake/digest.h"

namespace vestrimo::intake {

// Unmaps the table memory (mapped directly, see make_digest_set).
struct TableMemoryDeleter {
  std::size_t bytes = 0;
  void operator()(unsigned char* memory) const;
};

struct DigestSet {
  // The tags (`count` of them, then the first sixteen again, so that sixteen
  // tags can be read from any slot on) and then the slots, in one mapping.
  // A tag of zero marks an empty slot.
  std::unique_ptr<unsigned char[], TableMemoryDeleter> memory;
  std::size_t count = 0;  // slots; any count of at least sixteen
  std::size_t size = 0;   // members
};

// An empty set with room for `expected` digests without growing; it still
// grows when more are inserted. The table is mapped zeroed from the kernel
// and, when large, asked for in huge pages: filling a table of millions of
// digests then takes dozens of page faults instead of thousands, and lookups
// miss the TLB less often.
DigestSet make_digest_set(std::size_t expected);

// Adds `digest`; adding a member again changes nothing.
void insert(DigestSet& set, const Digest& digest);

// Adds the `count` digests at `digests`, like insert for each in turn, but
// with the table memory that each needs asked for well ahead, so that the
// cache misses of many inserts overlap.
void insert_all(DigestSet& set, const Digest* digests, std::size_t count);

// Sets found[i] to whether digests[i] is a member, for the `count` digests
// at `digests`; the lookups are done together, so that their cache misses
// overlap.
void contains_all(const DigestSet& set, const Digest* digests, std::size_t count, bool* found);

// Whether `digest` is a member.
bool contains(const DigestSet& set, const Digest& digest);

}  // namespace vestrimo::intake
