#include "intake/digest_set.h"

#include <gtest/gtest.h>

#include <random>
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

}  // namespace
}  // namespace vestrimo::intake
