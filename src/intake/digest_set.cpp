#include "intake/digest_set.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace vestrimo::intake {
namespace {

bool is_zero(const Digest& digest) {
  for (unsigned char byte : digest) {
    if (byte != 0) return false;
  }
  return true;
}

// Folds all 32 bytes into the slot index, so digests that share a prefix
// still spread over the table.
std::size_t slot_of(const Digest& digest, std::size_t mask) {
  std::uint64_t words[4];
  std::memcpy(words, digest.data(), sizeof words);
  std::uint64_t mixed = words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL) ^ (words[2] * 0xC2B2AE3D27D4EB4FULL) ^
                        (words[3] * 0x165667B19E3779F9ULL);
  mixed ^= mixed >> 29;
  return static_cast<std::size_t>(mixed) & mask;
}

// Slot counts are powers of two, at most three quarters full.
std::size_t slot_count_for(std::size_t members) {
  std::size_t count = 16;
  while (count / 4 * 3 < members) count *= 2;
  return count;
}

// calloc: a large zeroed block comes straight from the kernel, so untouched
// slots cost no memory.
std::unique_ptr<Digest[], FreeDeleter> allocate_slots(std::size_t count) {
  void* memory = std::calloc(count, sizeof(Digest));
  if (memory == nullptr) throw std::bad_alloc();
  return std::unique_ptr<Digest[], FreeDeleter>(static_cast<Digest*>(memory));
}

// Places a non-zero digest known to be absent.
void place(DigestSet& set, const Digest& digest) {
  std::size_t slot = slot_of(digest, set.mask);
  while (!is_zero(set.slots[slot])) slot = (slot + 1) & set.mask;
  set.slots[slot] = digest;
}

void grow(DigestSet& set) {
  DigestSet bigger;
  std::size_t count = (set.mask + 1) * 2;
  bigger.slots = allocate_slots(count);
  bigger.mask = count - 1;
  for (std::size_t slot = 0; slot <= set.mask; ++slot) {
    if (!is_zero(set.slots[slot])) place(bigger, set.slots[slot]);
  }
  set.slots = std::move(bigger.slots);
  set.mask = bigger.mask;
}

}  // namespace

DigestSet make_digest_set(std::size_t expected) {
  DigestSet set;
  std::size_t count = slot_count_for(expected);
  set.slots = allocate_slots(count);
  set.mask = count - 1;
  return set;
}

void insert(DigestSet& set, const Digest& digest) {
  if (!set.slots) set = make_digest_set(0);
  if (is_zero(digest)) {
    set.holds_zero = true;
    return;
  }
  if (contains(set, digest)) return;
  if ((set.mask + 1) / 4 * 3 <= set.size) grow(set);
  place(set, digest);
  ++set.size;
}

bool contains(const DigestSet& set, const Digest& digest) {
  if (is_zero(digest)) return set.holds_zero;
  if (!set.slots) return false;
  std::size_t slot = slot_of(digest, set.mask);
  while (true) {
    const Digest& held = set.slots[slot];
    if (held == digest) return true;
    if (is_zero(held)) return false;
    slot = (slot + 1) & set.mask;
  }
}

}  // namespace vestrimo::intake
