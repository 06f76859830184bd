// The manual page vestrimo-client(1) against the option table: it documents
// every option the help shows, in both forms, and none of the hidden ones.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/option_table.h"

namespace vestrimo::cli {
namespace {

std::string manual_page_source() {
  std::ifstream in(VESTRIMO_MANUAL_SOURCE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Whether `option` stands in `page` as a word of its own: "*-f*" and
// "--format=json" name -f and --format, "-fjson" and "--format-x" do not.
bool names_option(std::string_view page, std::string_view option) {
  for (std::size_t at = page.find(option); at != std::string_view::npos; at = page.find(option, at + 1)) {
    std::size_t end = at + option.size();
    bool starts_word = at == 0 || !is_name_character(page[at - 1]);
    bool ends_word = end == page.size() || !is_name_character(page[end]);
    if (starts_word && ends_word) return true;
  }
  return false;
}

TEST(ManualPage, NamesEveryVisibleOptionAndNoHiddenOne) {
  const std::string page = manual_page_source();
  ASSERT_FALSE(page.empty()) << "cannot read " << VESTRIMO_MANUAL_SOURCE;
  for (const OptionSpec& spec : option_table()) {
    for (std::string_view form : {spec.short_name, spec.long_name}) {
      if (form.empty()) continue;
      if (spec.hidden())
        EXPECT_FALSE(names_option(page, form)) << "the page names the hidden option " << form;
      else
        EXPECT_TRUE(names_option(page, form)) << "the page does not name " << form;
    }
  }
}

}  // namespace
}  // namespace vestrimo::cli
