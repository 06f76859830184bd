#include "intake/block_sorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intake/digest.h"
#include "intake/line_reader.h"
#include "intake/normal_form.h"

namespace vestrimo::intake {
namespace {

// 3000 lines of about 50 bytes, so that the block is cut into several
// pieces, which both threads take; every third line is known, every seventh
// is empty.
struct Input {
  std::vector<std::string> lines;  // as read, line feed included
  DigestSet known = make_digest_set(1000);
};

Input make_input() {
  Input input;
  for (int i = 0; i < 3000; ++i) {
    if (i % 7 == 3) {
      input.lines.push_back("\n");
      continue;
    }
    std::string line = "2024-05-01T10:00:00+02:00 node" + std::to_string(i % 13) + " cron[" +
                       std::to_string(i) + "]: job " + std::to_string(i);
    if (i % 3 == 0) insert(input.known, sha256(normal_form(line)));
    input.lines.push_back(line + "\n");
  }
  return input;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The lines one by one, each as a block of its own (never split): what any
// block must come to.
SortedBlock one_by_one(const std::vector<std::string>& lines, const DigestSet& known,
                       unsigned long long first_line) {
  BlockSorter sorter(known);
  SortedBlock all;
  for (const std::string& line : lines) {
    SortedBlock one;
    sorter.sort(line, first_line + all.lines, one);
    all.unknown.insert(all.unknown.end(), one.unknown.begin(), one.unknown.end());
    all.lines += one.lines;
    all.fault = one.fault;
    if (!one.fault.empty()) break;
  }
  return all;
}

void expect_same(const SortedBlock& got, const SortedBlock& expected, const std::string& what) {
  ASSERT_EQ(got.unknown.size(), expected.unknown.size()) << what;
  for (std::size_t i = 0; i < got.unknown.size(); ++i) EXPECT_EQ(got.unknown[i], expected.unknown[i]) << what;
  EXPECT_EQ(got.lines, expected.lines) << what;
  EXPECT_EQ(got.fault, expected.fault) << what;
}

TEST(BlockSorter, ASplitBlockSortsLikeItsLinesOneByOne) {
  Input input = make_input();
  const std::string block = joined(input.lines);
  BlockSorter sorter(input.known);
  SortedBlock sorted;
  sorter.sort(block, 41, sorted);
  expect_same(sorted, one_by_one(input.lines, input.known, 41), "no bad line");
  EXPECT_EQ(sorted.lines, input.lines.size());
  EXPECT_TRUE(sorted.fault.empty());
  // The same sorter again, on a block whose last line has no line feed.
  std::vector<std::string> lines = input.lines;
  lines.back() = "t h p: last";
  const std::string last_open = joined(lines);  // the views point into it
  sorter.sort(last_open, 1, sorted);
  expect_same(sorted, one_by_one(lines, input.known, 1), "last line without line feed");
  EXPECT_EQ(sorted.unknown.back(), "t h p: last");
}

TEST(BlockSorter, ABadLineEndsTheBlockInAnyPiece) {
  const std::string kBadLines[] = {"no separator\n", "t h p[x]: bad pid\n", "t h p: \xff\xfe\n"};
  Input input = make_input();
  // Which lines go forward when each is sorted alone.
  std::vector<bool> forwarded;
  BlockSorter alone(input.known);
  for (const std::string& line : input.lines) {
    SortedBlock one;
    alone.sort(line, 1, one);
    forwarded.push_back(!one.unknown.empty());
  }
  // First, last, every 97th, and every line from 40% to 50% of the block,
  // across the cut between its second and third pieces.
  std::vector<std::size_t> places = {0, 1, 2998, 2999};
  for (std::size_t place = 50; place < 3000; place += 97) places.push_back(place);
  for (std::size_t place = 1200; place < 1500; ++place) places.push_back(place);
  BlockSorter sorter(input.known);
  for (const std::string& bad : kBadLines) {
    SortedBlock bad_alone;
    alone.sort(bad, 1, bad_alone);
    for (std::size_t place : places) {
      std::vector<std::string> lines = input.lines;
      lines[place] = bad;
      const std::string what = "bad line at " + std::to_string(place) + ": " + bad;
      SortedBlock expected;
      for (std::size_t i = 0; i < place; ++i) {
        if (forwarded[i]) expected.unknown.push_back(lines[i]);
      }
      expected.lines = place + 1;
      expected.fault =
          "input line " + std::to_string(place + 1) + bad_alone.fault.substr(std::size("input line 1") - 1);
      SortedBlock sorted;
      const std::string block = joined(lines);
      sorter.sort(block, 1, sorted);
      expect_same(sorted, expected, what);
    }
  }
}

TEST(BlockSorter, TheFirstOfSeveralBadLinesCounts) {
  Input input = make_input();
  std::vector<std::string> lines = input.lines;
  lines[2500] = "in a later piece\n";
  lines[10] = "in the first piece\n";
  BlockSorter sorter(input.known);
  SortedBlock sorted;
  const std::string block = joined(lines);
  sorter.sort(block, 1, sorted);
  EXPECT_EQ(sorted.lines, 11u);
  EXPECT_EQ(sorted.fault, "input line 11: syslog line without \": \" between its head and its message");
}

}  // namespace
}  // namespace vestrimo::intake
