/*
 * Runs a table of names through validate_entry_name and compares each result with the exact
 * message expected, or with none. Several rows pin the order of the rules or the edge of one rule,
 * so a reordered check or a changed wording shows up here.
 */
#include "ui-library/components/files/ops/entry_name.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

TEST(EntryName, RulesInOrder) {
  const std::string provided = "A file or folder name must be provided.";
  const std::string slashes = "A name cannot contain slashes.";
  const std::string ending = "A name cannot end with a period or a space.";
  const std::string chars = "A name cannot contain any of < > : \" | ? *";
  struct Case {
    std::string name;
    std::optional<std::string> message;
  };
  // Rows that break two rules show which is tested first: "a/b?" holds a slash and a question mark
  // and must report the slash.
  const Case cases[] = {
      {"", provided},
      {"   ", provided},
      {"\xE3\x80\x80", provided},  // ideographic space
      {"  notes", std::nullopt},
      {"..", "The name .. is not valid."},
      {".", "The name . is not valid."},
      {"...", ending},
      {"a/b?", slashes},
      {"a\\b", slashes},
      {std::string("a\0b", 3), slashes},
      {"a:b", chars},
      {"what?", chars},
      {"report.", ending},
      {"report ", ending},
      {"report\t", std::nullopt},
      {"con", "The name con is reserved by Windows."},
      {"Con.txt", "The name Con.txt is reserved by Windows."},
      {"lpt0.log", "The name lpt0.log is reserved by Windows."},
      {"con.tar.gz", std::nullopt},
      {"COM10", std::nullopt},
      {".con", std::nullopt},
      {"console", std::nullopt},
      {"report.\x01", std::nullopt},  // other control characters are not refused
      {"a<b", chars},
      {std::string(300, 'a'), std::nullopt},  // length is the system's to refuse
  };
  for (const auto& c : cases) {
    // The name is printed on failure, since one loop serves all rows.
    EXPECT_EQ(validate_entry_name(c.name), c.message) << c.name;
  }
}

}  // namespace
}  // namespace vorl::components
