/*
 * Sets one option at a time and checks whether it counts as a bridge command, through pointers to
 * the flag members.
 */
#include "base/options.h"

#include <gtest/gtest.h>

namespace vestrimo::base {
namespace {

TEST(HasBridgeCommand, OnlyTheSixDocumentReadingCommands) {
  for (bool Options::*flag : {&Options::web, &Options::relabel, &Options::report, &Options::filter_actions,
                              &Options::debug_filters, &Options::wizard}) {
    // A fresh set for each flag keeps an earlier one from deciding the result.
    Options options;
    options.*flag = true;
    EXPECT_TRUE(has_bridge_command(options));
  }
  for (bool Options::*flag : {&Options::get_filters, &Options::refresh, &Options::settings,
                              &Options::importer, &Options::tokenize, &Options::metadata, &Options::debug}) {
    Options options;
    options.*flag = true;
    EXPECT_FALSE(has_bridge_command(options));
  }
  // `mark` is an optional text, so it cannot join the list of bool members above.
  Options marked;
  marked.mark.emplace("1");
  EXPECT_FALSE(has_bridge_command(marked));
}

}  // namespace
}  // namespace vestrimo::base
