#include "intake/digest_set.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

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

// How far ahead of its search a slot is asked for.
constexpr std::size_t kAhead = 16;

// A digest with its starting slot and its place among those given.
struct Placed {
  Digest digest;
  std::size_t slot;
  std::size_t index;
};

// The `count` digests at `digests`, copied in the order of the region of
// the table where their searches start (a counting sort on the slot's
// leading part). Random searches through tens of megabytes miss the TLB on
// nearly every access; in this order, neighbouring searches share the
// page-table entries that the processor has just walked, and the copies
// are then read in sequence.
const std::vector<Placed>& in_slot_order(const DigestSet& set, const Digest* digests, std::size_t count) {
  constexpr std::size_t kRegions = 4096;
  thread_local std::vector<Placed> placed;
  thread_local std::vector<std::size_t> slots;
  thread_local std::vector<std::size_t> starts;
  placed.resize(count);
  slots.resize(count);
  starts.assign(kRegions + 1, 0);
  const std::size_t per_region = set.count / kRegions + 1;
  for (std::size_t i = 0; i < count; ++i) {
    slots[i] = slot_of(digests[i], set.count);
    ++starts[slots[i] / per_region + 1];
  }
  for (std::size_t r = 0; r < kRegions; ++r) starts[r + 1] += starts[r];
  for (std::size_t i = 0; i < count; ++i) placed[starts[slots[i] / per_region]++] = {digests[i], slots[i], i};
  return placed;
}

// Where the search for `digest`, starting at `slot`, ends: the slot that
// holds it, or the empty slot where it would go.
std::size_t search_from(const DigestSet& set, const Digest& digest, std::size_t slot) {
  while (true) {
    const Digest& held = set.slots[slot];
    if (same(held, digest) || is_zero(held)) return slot;
    slot = next_slot(slot, set.count);
  }
}

// Whether `digest`, whose search starts at `slot`, is a member.
bool holds_from(const DigestSet& set, const Digest& digest, std::size_t slot) {
  if (is_zero(digest)) return set.holds_zero;
  return !is_zero(set.slots[search_from(set, digest, slot)]);
}

// Adds `digest`, whose search starts at `slot`, unless it is a member; the
// table must have room for it.
void add_from(DigestSet& set, const Digest& digest, std::size_t slot) {
  if (is_zero(digest)) {
    set.holds_zero = true;
    return;
  }
  // One search finds the digest or the empty slot where it goes.
  slot = search_from(set, digest, slot);
  if (!is_zero(set.slots[slot])) return;
  set.slots[slot] = digest;
  ++set.size;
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
  if (set.count / 4 * 3 <= set.size) grow(set);
  add_from(set, digest, slot_of(digest, set.count));
}

void insert_all(DigestSet& set, const Digest* digests, std::size_t count) {
  if (!set.slots) set = make_digest_set(count);
  // As many as surely fit without growing go in slot order, the rest (which
  // may make the table grow) one by one.
  const std::size_t room = set.count / 4 * 3 > set.size ? set.count / 4 * 3 - set.size - 1 : 0;
  const std::size_t ordered = std::min(count, room);
  const std::vector<Placed>& placed = in_slot_order(set, digests, ordered);
  for (std::size_t i = 0; i < ordered; ++i) {
    if (i + kAhead < ordered) __builtin_prefetch(&set.slots[placed[i + kAhead].slot]);
    add_from(set, placed[i].digest, placed[i].slot);
  }
  for (std::size_t i = ordered; i < count; ++i) insert(set, digests[i]);
}

void contains_all(const DigestSet& set, const Digest* digests, std::size_t count, bool* found) {
  if (!set.slots) {
    for (std::size_t i = 0; i < count; ++i) found[i] = contains(set, digests[i]);
    return;
  }
  const std::vector<Placed>& placed = in_slot_order(set, digests, count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(&set.slots[placed[i + kAhead].slot]);
    found[placed[i].index] = holds_from(set, placed[i].digest, placed[i].slot);
  }
}

bool contains(const DigestSet& set, const Digest& digest) {
  if (!set.slots) return is_zero(digest) && set.holds_zero;
  return holds_from(set, digest, slot_of(digest, set.count));
}

}  // namespace vestrimo::intake
