#include "intake/digest_set.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/huge_pages.h"

namespace vestrimo::intake {
namespace {

// Digests compared as four machine words: this runs once per input line.
struct Words {
  std::uint64_t w[4];
};
Words words_of(const Digest& digest) {
  Words words;
  std::memcpy(words.w, digest.data(), sizeof words.w);
  return words;
}
bool is_zero(const Digest& digest) {
  Words x = words_of(digest);
  return (x.w[0] | x.w[1] | x.w[2] | x.w[3]) == 0;
}
bool same(const Digest& a, const Digest& b) {
  Words x = words_of(a), y = words_of(b);
  return ((x.w[0] ^ y.w[0]) | (x.w[1] ^ y.w[1]) | (x.w[2] ^ y.w[2]) | (x.w[3] ^ y.w[3])) == 0;
}

// Folds all 32 bytes into the slot index, so digests that share a prefix
// still spread over the table.
std::size_t slot_of(const Digest& digest, std::size_t count) {
  Words x = words_of(digest);
  std::uint64_t mixed = x.w[0] ^ (x.w[1] * 0x9E3779B97F4A7C15ULL) ^ (x.w[2] * 0xC2B2AE3D27D4EB4FULL) ^
                        (x.w[3] * 0x165667B19E3779F9ULL);
  mixed ^= mixed >> 29;
  // The high half of the product spreads the hash over any slot count.
  return static_cast<std::size_t>((static_cast<unsigned __int128>(mixed) * count) >> 64);
}

// Tables are at most three quarters full; sized to that rather than to a
// power of two, so that a large one takes a third less memory (and fresh
// pages to clear) on average.
std::size_t slot_count_for(std::size_t members) {
  return std::max<std::size_t>(16, members / 3 * 4 + 4);
}

std::size_t next_slot(std::size_t slot, std::size_t count) {
  return slot + 1 == count ? 0 : slot + 1;
}

std::unique_ptr<Digest[], SlotsDeleter> allocate_slots(std::size_t count) {
  std::size_t bytes = count * sizeof(Digest);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  base::advise_huge_pages(memory, bytes);
  return std::unique_ptr<Digest[], SlotsDeleter>(static_cast<Digest*>(memory), SlotsDeleter{bytes});
}

// Places a non-zero digest known to be absent.
void place(DigestSet& set, const Digest& digest) {
  std::size_t slot = slot_of(digest, set.count);
  while (!is_zero(set.slots[slot])) slot = next_slot(slot, set.count);
  set.slots[slot] = digest;
}

void grow(DigestSet& set) {
  DigestSet bigger;
  bigger.count = set.count * 2;
  bigger.slots = allocate_slots(bigger.count);
  for (std::size_t slot = 0; slot < set.count; ++slot) {
    if (!is_zero(set.slots[slot])) place(bigger, set.slots[slot]);
  }
  set.slots = std::move(bigger.slots);
  set.count = bigger.count;
}

}  // namespace

void SlotsDeleter::operator()(Digest* slots) const {
  ::munmap(slots, bytes);
}

DigestSet make_digest_set(std::size_t expected) {
  DigestSet set;
  set.count = slot_count_for(expected);
  set.slots = allocate_slots(set.count);
  return set;
}

void insert(DigestSet& set, const Digest& digest) {
  if (!set.slots) set = make_digest_set(0);
  if (is_zero(digest)) {
    set.holds_zero = true;
    return;
  }
  if (contains(set, digest)) return;
  if (set.count / 4 * 3 <= set.size) grow(set);
  place(set, digest);
  ++set.size;
}

void insert_all(DigestSet& set, const Digest* digests, std::size_t count) {
  constexpr std::size_t kGroup = 16;
  for (std::size_t start = 0; start < count; start += kGroup) {
    const std::size_t end = std::min(count, start + kGroup);
    for (std::size_t i = start; i < end; ++i) prefetch(set, digests[i]);
    for (std::size_t i = start; i < end; ++i) insert(set, digests[i]);
  }
}

void prefetch(const DigestSet& set, const Digest& digest) {
  if (set.slots) __builtin_prefetch(&set.slots[slot_of(digest, set.count)]);
}

bool contains(const DigestSet& set, const Digest& digest) {
  if (is_zero(digest)) return set.holds_zero;
  if (!set.slots) return false;
  std::size_t slot = slot_of(digest, set.count);
  while (true) {
    const Digest& held = set.slots[slot];
    if (same(held, digest)) return true;
    if (is_zero(held)) return false;
    slot = next_slot(slot, set.count);
  }
}

}  // namespace vestrimo::intake
