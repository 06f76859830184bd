// The set of digests that the server already holds: 32-byte keys in one
// open-addressing table (linear probing), so a million digests take a few
// tens of megabytes and a lookup costs one or two cache lines.
#pragma once

#include <cstddef>
#include <memory>

#include "intake/digest.h"

namespace vestrimo::intake {

// Unmaps the slot memory (mapped directly, see make_digest_set).
struct SlotsDeleter {
  std::size_t bytes = 0;
  void operator()(Digest* slots) const;
};

struct DigestSet {
  // Slots; the all-zero digest marks an empty slot, and `holds_zero` records
  // whether that digest itself is a member.
  std::unique_ptr<Digest[], SlotsDeleter> slots;
  std::size_t count = 0;  // slots; any count, so that the table fits its members
  std::size_t size = 0;
  bool holds_zero = false;
};

// An empty set with room for `expected` digests without growing; it still
// grows when more are inserted. The slots are mapped zeroed from the kernel
// and, when large, asked for in huge pages: filling a table of millions of
// digests then takes dozens of page faults instead of thousands, and lookups
// miss the TLB less often.
DigestSet make_digest_set(std::size_t expected);

// Adds `digest`; adding a member again changes nothing.
void insert(DigestSet& set, const Digest& digest);

// Adds the `count` digests at `digests`, like insert for each in turn, but
// in the order of their slots and with their slots asked for ahead: a large
// set then costs far fewer page-table walks and its cache misses overlap.
void insert_all(DigestSet& set, const Digest* digests, std::size_t count);

// Sets found[i] to whether digests[i] is a member, for the `count` digests
// at `digests`; the searches go in the order of their slots, as in
// insert_all.
void contains_all(const DigestSet& set, const Digest* digests, std::size_t count, bool* found);

// Whether `digest` is a member.
bool contains(const DigestSet& set, const Digest& digest);

}  // namespace vestrimo::intake
