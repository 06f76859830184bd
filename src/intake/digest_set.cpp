#include "intake/digest_set.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/bytes.h"
#include "base/huge_pages.h"

namespace vestrimo::intake {
namespace {

// Tags are read sixteen at a time.
constexpr std::size_t kGroup = 16;

// Digests compared as four machine words: this runs once per input line.
struct Words {
  std::uint64_t w[4];
};
Words words_of(const Digest& digest) {
  Words words;
  std::memcpy(words.w, digest.data(), sizeof words.w);
  return words;
}
[[gnu::always_inline]] inline bool same(const Digest& a, const Digest& b) {
  Words x = words_of(a), y = words_of(b);
  return ((x.w[0] ^ y.w[0]) | (x.w[1] ^ y.w[1]) | (x.w[2] ^ y.w[2]) | (x.w[3] ^ y.w[3])) == 0;
}

// Where the search for a digest starts, and the tag its slot holds.
struct Home {
  std::size_t slot;
  unsigned char tag;  // never zero
};

// Folds all 32 bytes into the home slot, so that digests that share a
// prefix still spread over the table; the tag comes from other bits of the
// same fold.
Home home_of(const Digest& digest, std::size_t count) {
  Words x = words_of(digest);
  std::uint64_t mixed = x.w[0] ^ (x.w[1] * 0x9E3779B97F4A7C15ULL) ^ (x.w[2] * 0xC2B2AE3D27D4EB4FULL) ^
                        (x.w[3] * 0x165667B19E3779F9ULL);
  mixed ^= mixed >> 29;
  // The high half of the product spreads the hash over any slot count.
  return {static_cast<std::size_t>((static_cast<unsigned __int128>(mixed) * count) >> 64),
          static_cast<unsigned char>(0x80 | (mixed & 0x7F))};
}

// Tables are at most seven eighths full: the tags keep long probes cheap, and
// every slot saved is memory the kernel need not clear. Sized to that rather
// than to a power of two.
std::size_t slot_count_for(std::size_t members) {
  return std::max<std::size_t>(kGroup, members / 7 * 8 + 8);
}
std::size_t capacity(const DigestSet& set) {
  return set.count / 8 * 7;
}

std::size_t tag_bytes(std::size_t count) {
  return (count + kGroup + 63) / 64 * 64;  // the slots start on a cache line
}
unsigned char* tags_of(const DigestSet& set) {
  return set.memory.get();
}
Digest* slots_of(const DigestSet& set) {
  return reinterpret_cast<Digest*>(set.memory.get() + tag_bytes(set.count));
}

std::size_t wrapped(std::size_t slot, std::size_t count) {
  return slot >= count ? slot - count : slot;
}

DigestSet allocate(std::size_t count) {
  const std::size_t bytes = tag_bytes(count) + count * sizeof(Digest);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  base::advise_huge_pages(memory, bytes);
  DigestSet set;
  set.memory = std::unique_ptr<unsigned char[], TableMemoryDeleter>(static_cast<unsigned char*>(memory),
                                                                    TableMemoryDeleter{bytes});
  set.count = count;
  return set;
}

// Of the sixteen slots from `slot` on, those whose tag is `tag` and those
// that are empty, one bit each.
struct Group {
  unsigned matching;
  unsigned empty;
};
Group group_at(const unsigned char* tags, std::size_t slot, unsigned char tag) {
  // Tags have their high bit set; an empty slot's is zero.
  return {base::match_sixteen(tags + slot, tag), ~base::high_bits_sixteen(tags + slot) & 0xFFFF};
}

// The slots of `group` before its first empty one.
unsigned before_first_empty(const Group& group) {
  return group.empty != 0 ? (group.empty & (0u - group.empty)) - 1 : 0xFFFF;
}

// The first of the slots marked in `marks` (not none) of the group that
// starts at `slot`.
std::size_t first_marked(std::size_t slot, unsigned marks, std::size_t count) {
  return wrapped(slot + static_cast<std::size_t>(__builtin_ctz(marks)), count);
}

// Where in the group at `home` a search most likely ends: the first slot
// with its tag before the first empty one, or else that empty slot (or the
// home itself when the group has neither).
std::size_t likely_end(const Group& group, Home home, std::size_t count) {
  const unsigned matching = group.matching & before_first_empty(group);
  const unsigned marks = matching != 0 ? matching : group.empty;
  return marks != 0 ? first_marked(home.slot, marks, count) : home.slot;
}

// Where the search for `digest` ends: the slot that holds it, or the empty
// slot where it would go. Linear probing keeps a member between its home and
// the first empty slot after it, and only slots with its tag are read.
struct Found {
  std::size_t slot;
  bool member;
};
Found search(const DigestSet& set, const Digest& digest, Home home) {
  const unsigned char* tags = tags_of(set);
  const Digest* slots = slots_of(set);
  std::size_t slot = home.slot;
  while (true) {
    const Group group = group_at(tags, slot, home.tag);
    for (unsigned candidates = group.matching & before_first_empty(group); candidates != 0;
         candidates &= candidates - 1) {
      const std::size_t held = first_marked(slot, candidates, set.count);
      if (same(slots[held], digest)) return {held, true};
    }
    if (group.empty != 0) return {first_marked(slot, group.empty, set.count), false};
    slot = wrapped(slot + kGroup, set.count);
  }
}

// Puts `digest` into the empty slot `slot`; the table must have room.
void place(DigestSet& set, const Digest& digest, std::size_t slot, unsigned char tag) {
  unsigned char* tags = tags_of(set);
  tags[slot] = tag;
  if (slot < kGroup) tags[set.count + slot] = tag;  // the copy after the last slot
  slots_of(set)[slot] = digest;
  ++set.size;
}

// Adds `digest`, whose search starts at `home`, unless it is a member; the
// table must have room for it.
void add(DigestSet& set, const Digest& digest, Home home) {
  const Found found = search(set, digest, home);
  if (!found.member) place(set, digest, found.slot, home.tag);
}

// How far ahead of an insert the memory for a digest is asked for: its tags
// at twice this distance, then, once they have arrived, the slot that they
// point to.
constexpr std::size_t kInsertAhead = 8;

// How far ahead the short loops of contains_all ask for memory.
constexpr std::size_t kLookAhead = 32;

// Asks for the tags that the search from `home` reads first.
void prefetch_tags(const DigestSet& set, Home home) {
  const unsigned char* tags = tags_of(set) + home.slot;
  __builtin_prefetch(tags);
  __builtin_prefetch(tags + kGroup - 1);
}

// Asks for the slot that the search from `home` most likely ends at.
void prefetch_slot(const DigestSet& set, Home home) {
  const Group group = group_at(tags_of(set), home.slot, home.tag);
  __builtin_prefetch(&slots_of(set)[likely_end(group, home, set.count)]);
}

// Adds the `count` digests at `digests`, like add for each in turn, with
// the table memory that each needs asked for well ahead, so that the cache
// misses of many adds overlap. The table must have room for all of them.
void add_all(DigestSet& set, const Digest* digests, std::size_t count) {
  thread_local std::vector<Home> homes;
  homes.resize(count);
  for (std::size_t i = 0; i < count; ++i) homes[i] = home_of(digests[i], set.count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 2 * kInsertAhead < count) prefetch_tags(set, homes[i + 2 * kInsertAhead]);
    if (i + kInsertAhead < count) prefetch_slot(set, homes[i + kInsertAhead]);
    add(set, digests[i], homes[i]);
  }
}

// How many members grow moves into the larger table at a time.
constexpr std::size_t kMoveBatch = 4096;

// Moves the members into a table with room for `members` at least, and for
// twice the present capacity, so that a set that grows a little at a time
// moves each member only a few times in all.
void grow(DigestSet& set, std::size_t members) {
  DigestSet bigger = allocate(slot_count_for(std::max(members, 2 * capacity(set))));
  const unsigned char* tags = tags_of(set);
  const Digest* slots = slots_of(set);
  thread_local std::vector<Digest> batch;
  batch.clear();
  for (std::size_t slot = 0; slot < set.count; ++slot) {
    if (tags[slot] == 0) continue;
    batch.push_back(slots[slot]);
    if (batch.size() == kMoveBatch) {
      add_all(bigger, batch.data(), batch.size());
      batch.clear();
    }
  }
  add_all(bigger, batch.data(), batch.size());
  set = std::move(bigger);
}

}  // namespace

void TableMemoryDeleter::operator()(unsigned char* memory) const {
  ::munmap(memory, bytes);
}

DigestSet make_digest_set(std::size_t expected) {
  return allocate(slot_count_for(expected));
}

void insert(DigestSet& set, const Digest& digest) {
  if (!set.memory) set = make_digest_set(0);
  if (set.size >= capacity(set)) grow(set, set.size + 1);
  add(set, digest, home_of(digest, set.count));
}

void insert_all(DigestSet& set, const Digest* digests, std::size_t count) {
  if (!set.memory) set = make_digest_set(count);
  // Room for all of them first (members already held take none, so this may
  // grow a little early), then every add with its memory asked for ahead.
  if (capacity(set) - set.size < count) grow(set, set.size + count);
  add_all(set, digests, count);
}

void contains_all(const DigestSet& set, const Digest* digests, std::size_t count, bool* found) {
  if (!set.memory) {
    std::fill(found, found + count, false);
    return;
  }
  // Three passes, each a short loop, so that the processor keeps many of
  // their cache misses in flight (a search per digest keeps only a few):
  // the first group of tags names the one slot that can hold each digest,
  // or shows that none does; those slots are compared; and the few digests
  // that the tags did not settle are searched in full.
  enum : unsigned char { kAbsent, kCandidate, kUnsettled };
  thread_local std::vector<Home> homes;
  thread_local std::vector<std::size_t> candidates;
  thread_local std::vector<unsigned char> verdicts;
  homes.resize(count);
  candidates.resize(count);
  verdicts.resize(count);
  for (std::size_t i = 0; i < count; ++i) homes[i] = home_of(digests[i], set.count);
  const unsigned char* tags = tags_of(set);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kLookAhead < count) prefetch_tags(set, homes[i + kLookAhead]);
    const Group group = group_at(tags, homes[i].slot, homes[i].tag);
    candidates[i] = likely_end(group, homes[i], set.count);
    verdicts[i] = (group.matching & before_first_empty(group)) != 0 ? kCandidate
                  : group.empty != 0                                ? kAbsent
                                                                    : kUnsettled;
  }
  const Digest* slots = slots_of(set);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kLookAhead < count) __builtin_prefetch(&slots[candidates[i + kLookAhead]]);
    const bool held = same(slots[candidates[i]], digests[i]);  // read for every digest: no branch
    found[i] = held && verdicts[i] == kCandidate;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // A candidate whose tag matched by chance, or a digest far from home.
    if (!found[i] && verdicts[i] != kAbsent) found[i] = search(set, digests[i], homes[i]).member;
  }
}

bool contains(const DigestSet& set, const Digest& digest) {
  return set.memory && search(set, digest, home_of(digest, set.count)).member;
}

}  // namespace vestrimo::intake
