/*
 * Checks the icon lookup against one table of names and expected icons, covering paths, letter
 * case, surrounding blanks, remarks and names without an icon.
 */
#include "ui-library/components/syntax/language_icon.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

TEST(CodeLanguageIcon, NamesPathsAndRemarks) {
  struct Case {
    const char* name;
    std::optional<std::string> icon;
  };
  // The `package.json` and `data.json` rows together show that a full file name beats its
  // extension.
  Case cases[] = {
      {".vscode/settings.json", "i-vscode-icons-file-type-vscode"},
      {"package.json", "i-vscode-icons-file-type-node"},
      {"web/package.json", "i-vscode-icons-file-type-node"},
      {"data.json", "i-vscode-icons-file-type-json"},
      {"src/x.RS", "i-vscode-icons-file-type-rust"},
      {"rust", "i-vscode-icons-file-type-rust"},
      {"notes (draft).md", "i-vscode-icons-file-type-markdown"},
      {"  install.sh  ", "i-lucide-terminal"},
      {"Makefile", std::nullopt},
      {"archive.unknown", std::nullopt},
      {" (x)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code_language_icon(c.name), c.icon) << c.name;
}

}  // namespace
}  // namespace vorl::components
