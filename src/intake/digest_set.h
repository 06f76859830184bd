// The set of digests that the server already holds: 32-byte keys in one
// open-addressing table (linear probing), so a million digests take a few
// tens of megabytes and a lookup costs one or two cache lines.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "intake/digest.h"

namespace vestrimo::intake {

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};

struct DigestSet {
  // Slots; the all-zero digest marks an empty slot, and `holds_zero` records
  // whether that digest itself is a member.
  std::unique_ptr<Digest[], FreeDeleter> slots;
  std::size_t mask = 0;  // slot count - 1 (the count is a power of two)
  std::size_t size = 0;
  bool holds_zero = false;
};

// An empty set with room for `expected` digests without growing; it still
// grows when more are inserted.
DigestSet make_digest_set(std::size_t expected);

// Adds `digest`; adding a member again changes nothing.
void insert(DigestSet& set, const Digest& digest);

// Whether `digest` is a member.
bool contains(const DigestSet& set, const Digest& digest);

}  // namespace vestrimo::intake
