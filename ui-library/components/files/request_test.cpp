#include "ui-library/components/files/request.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

TEST(Request, ModesAndDefaultTitles) {
  struct Case {
    std::optional<std::string> file_name;
    bool files, directories, multiple;
    std::optional<std::string> title;
    bool save, folder;
    std::string expected;
  };
  const Case cases[] = {
      {"", false, false, false, std::nullopt, true, false, "Save as"},
      {"a.txt", false, true, true, std::nullopt, true, false, "Save as"},
      {std::nullopt, false, true, false, std::nullopt, false, true, "Select a folder"},
      {std::nullopt, false, true, true, std::nullopt, false, true, "Select folders"},
      {std::nullopt, true, true, false, std::nullopt, false, false, "Open a file"},
      {std::nullopt, true, true, true, std::nullopt, false, false, "Open files"},
      {std::nullopt, false, false, false, std::nullopt, false, false, "Open a file"},
      {std::nullopt, true, false, false, "Restore", false, false, "Restore"},
  };
  for (const auto& c : cases) {
    FileBrowserOptions o;
    o.file_name = c.file_name;
    o.files = c.files;
    o.directories = c.directories;
    o.multiple = c.multiple;
    o.title = c.title;
    EXPECT_EQ(is_save_mode(o), c.save) << c.expected;
    EXPECT_EQ(is_folder_mode(o), c.folder) << c.expected;
    EXPECT_EQ(is_file_mode(o), !c.save && !c.folder) << c.expected;
    EXPECT_EQ(dialog_title(o), c.expected);
  }
}

}  // namespace
}  // namespace vorl::components
