#include "intake/digest_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "intake/digest.h"

namespace vestrimo::intake {
namespace {

Digest random_digest(std::mt19937_64& random) {
  Digest digest;
  for (unsigned char& byte : digest) byte = static_cast<unsigned char>(random());
  return digest;
}

TEST(DigestSet, FindsEveryMemberAndNothingElse) {
  std::mt19937_64 random(7);
  std::vector<Digest> members;
  for (int i = 0; i < 5000; ++i) members.push_back(random_digest(random));
  // Sized for far fewer, so the table has to grow several times.
  DigestSet set = make_digest_set(10);
  for (const Digest& digest : members) insert(set, digest);
  for (const Digest& digest : members) insert(set, digest);  // duplicates change nothing
  EXPECT_EQ(set.size, members.size());
  for (const Digest& digest : members) EXPECT_TRUE(contains(set, digest));
  for (int i = 0; i < 5000; ++i) EXPECT_FALSE(contains(set, random_digest(random)));
}

TEST(DigestSet, SearchesWrapAroundTheEndOfANearlyFullTable) {
  // Sixteen slots holding fourteen digests: most searches run past the last
  // slot to the first ones, so the tags read there must be the first slots'.
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 500; ++trial) {
    DigestSet set = make_digest_set(1);
    std::vector<Digest> members;
    for (int i = 0; i < 14; ++i) members.push_back(random_digest(random));
    insert_all(set, members.data(), 7);
    for (int i = 7; i < 14; ++i) insert(set, members[i]);
    ASSERT_EQ(set.count, 16u);  // it did not grow
    ASSERT_EQ(set.size, 14u);
    for (const Digest& digest : members) ASSERT_TRUE(contains(set, digest)) << trial;
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(contains(set, random_digest(random))) << trial;
  }
}

TEST(DigestSet, HandlesDigestsThatShareMostBytes) {
  // Digests that differ in one byte only must not be confused.
  DigestSet set = make_digest_set(300);
  Digest base{};
  base.fill(0xAB);
  for (int i = 0; i < 256; i += 2) {
    Digest digest = base;
    digest[31] = static_cast<unsigned char>(i);
    insert(set, digest);
  }
  for (int i = 0; i < 256; ++i) {
    Digest digest = base;
    digest[31] = static_cast<unsigned char>(i);
    EXPECT_EQ(contains(set, digest), i % 2 == 0) << i;
  }
}

TEST(DigestSet, TheAllZeroDigestIsAMemberLikeAnyOther) {
  DigestSet set = make_digest_set(0);
  Digest zero{};
  EXPECT_FALSE(contains(set, zero));
  insert(set, zero);
  EXPECT_TRUE(contains(set, zero));
  DigestSet empty;  // never sized
  EXPECT_FALSE(contains(empty, zero));
  insert(empty, Digest{1});
  EXPECT_TRUE(contains(empty, Digest{1}));
}

// Many digests at once, with their memory asked for ahead and lookups in
// passes, must come to what one at a time does: members, repeats, the all-zero digest, and a table that has
// to grow part way through.
TEST(DigestSet, WholeListsAgreeWithOneAtATime) {
  struct Case {
    std::size_t sized_for;  // make_digest_set's expectation; 0: never sized
    std::size_t earlier;    // digests inserted one by one first
    std::size_t listed;     // then given to insert_all
  };
  const Case kCases[] = {{20000, 0, 20000}, {20000, 14000, 6000}, {100, 0, 5000},
                         {1000, 700, 300},  {0, 0, 3000},         {20000, 0, 0}};
  for (const Case& c : kCases) {
    const std::string what =
        std::to_string(c.sized_for) + "/" + std::to_string(c.earlier) + "/" + std::to_string(c.listed);
    std::mt19937_64 random(c.sized_for + c.listed);
    std::vector<Digest> members;
    for (std::size_t i = 0; i < c.earlier + c.listed; ++i) members.push_back(random_digest(random));
    std::vector<Digest> listed(members.begin() + static_cast<std::ptrdiff_t>(c.earlier), members.end());
    if (!listed.empty()) {
      listed.push_back(Digest{});                            // the all-zero digest
      listed.push_back(listed.front());                      // a repeat within the list
      if (c.earlier > 0) listed.push_back(members.front());  // and of an earlier member
    }
    DigestSet set = c.sized_for ? make_digest_set(c.sized_for) : DigestSet{};
    for (std::size_t i = 0; i < c.earlier; ++i) insert(set, members[i]);
    insert_all(set, listed.data(), listed.size());
    const bool holds_zero = !listed.empty();
    EXPECT_EQ(set.size, members.size() + holds_zero) << what;
    EXPECT_EQ(contains(set, Digest{}), holds_zero) << what;

    std::vector<Digest> asked = members;
    for (std::size_t i = 0; i < 2000; ++i) asked.push_back(random_digest(random));
    asked.push_back(Digest{});
    std::unique_ptr<bool[]> found(new bool[asked.size()]);
    contains_all(set, asked.data(), asked.size(), found.get());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      ASSERT_EQ(found[i], contains(set, asked[i])) << what << ": " << i;
      ASSERT_EQ(found[i], i < members.size() || (i + 1 == asked.size() && holds_zero)) << what << ": " << i;
    }
  }
  bool found = true;
  const Digest one{1};
  contains_all(DigestSet{}, &one, 1, &found);  // never sized
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace vestrimo::intake
