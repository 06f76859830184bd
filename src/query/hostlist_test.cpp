/*
 * Feeds host-list expressions to expand_hostlist() and checks the full list of names, the message
 * of a refusal, or the limit on the number of names.
 */
#include "query/hostlist.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::query {
namespace {

using Names = std::vector<std::string>;

TEST(ExpandHostlist, ExpandsItemsInTypedOrder) {
  // Padding follows the written width of a range's first number: 098 has 3 digits, so 98 and 99
  // gain a zero while 100 and 101 stay as they are.
  struct Case {
    const char* expression;
    Names want;
  } cases[] = {
      {"node[1-3]", {"node1", "node2", "node3"}},
      {"node[08-10]", {"node08", "node09", "node10"}},
      {"node[8-10]", {"node8", "node9", "node10"}},
      {"node[007]", {"node007"}},
      {"node[098-101]", {"node098", "node099", "node100", "node101"}},
      {"rack[1-2]n[1-2]", {"rack1n1", "rack1n2", "rack2n1", "rack2n2"}},
      {"n[1-2]-ib", {"n1-ib", "n2-ib"}},
      {"node[1,3-4,9]", {"node1", "node3", "node4", "node9"}},
      {"a[1,2],b", {"a1", "a2", "b"}},
      {"login,db-1.example.org", {"login", "db-1.example.org"}},
      {"[1-2]", {"1", "2"}},
      {"b,a,b", {"b", "a", "b"}},
      {"node[2-3],node[1-2]", {"node2", "node3", "node1", "node2"}},
      {"a,,b,", {"a", "b"}},
      {",", {}},
      {"", {}},
      {"node[0-0]", {"node0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_hostlist(c.expression), c.want) << c.expression;
}

TEST(ExpandHostlist, RefusesMalformedExpressionsNamingThem) {
  // "1-2-3" is cut at its first hyphen, which leaves "2-3" as an upper bound that is not a number.
  const char* cases[] = {
      "node[1-3",    "node1-3]", "node[[1]]", "node[]",   "node[3-1]",
      "node[a-c]",   "node[1-]", "node[-2]",  "node[1,]", "node[,1]",
      "node[1-2-3]", "node[ 1]", "node[1:2]", "a]b[",     "node[99999999999999999999]",
  };
  for (const char* expression : cases) {
    try {
      expand_hostlist(expression);
      ADD_FAILURE() << "accepted " << expression;
    } catch (const base::Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(expression), std::string::npos) << failure.what();
    }
  }
}

TEST(ExpandHostlist, CapsTheNumberOfNames) {
  EXPECT_EQ(expand_hostlist("n[1-1000][1-10]").size(), 10000u);
  // The limit covers the whole expression. x has taken one place, so (1,000,000 - 1) / 100,000
  // leaves room for 9 combinations of the first group, and it has 10.
  EXPECT_THROW(expand_hostlist("x,n[1-10][1-100000]"), base::Failure);
  EXPECT_THROW(expand_hostlist("n[1-999999999999]"), base::Failure);
  // One name past the limit, in a single range.
  EXPECT_THROW(expand_hostlist("n[1-1000001]"), base::Failure);
  EXPECT_THROW(expand_hostlist("n[1-1000][1-1001]"), base::Failure);
}

}  // namespace
}  // namespace vestrimo::query
