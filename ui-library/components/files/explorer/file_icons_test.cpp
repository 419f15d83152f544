/*
 * Checks which icon name an entry gets and, separately, how an extension is cut from a name. The
 * first test runs a table of inputs through file_icon_for_name, the second calls icon_extension
 * directly, so a wrong extension can be told apart from a wrong icon. The names are plain strings:
 * no file is read.
 */
#include "ui-library/components/files/explorer/file_icons.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

TEST(FileIcons, ChoosesByKindNameAndExtension) {
  struct Case {
    bool plain;
    std::string name;
    EntryKind kind;
    bool expanded;
    std::string_view icon;
  };
  using enum EntryKind;
  // Rows that differ in one input show which rule wins. "main.py" gets the link icon as a Symlink,
  // the Python icon as a File and the generic code icon when plain is set. "Cargo.lock" and
  // "yarn.lock" share an extension but not an icon, so the extension alone cannot decide.
  const Case cases[] = {
      {false, "src", Dir, false, "i-lucide-folder"},
      {false, "src", Dir, true, "i-lucide-folder-open"},
      {false, "main.py", Symlink, false, "i-lucide-file-symlink"},
      {false, "README.md", File, false, "i-vscode-icons-file-type-markdown"},
      {false, "notes.MD", File, false, "i-vscode-icons-file-type-markdown"},
      {false, "Cargo.lock", File, false, "i-vscode-icons-file-type-cargo"},
      {false, "yarn.lock", File, false, "i-lucide-file-lock"},
      {false, "tsconfig.base.json", File, false, "i-vscode-icons-file-type-tsconfig"},
      {false, "tsconfig.json5", File, false, "i-lucide-file"},
      {false, ".gitignore", File, false, "i-vscode-icons-file-type-git"},
      {false, ".bashrc", File, false, "i-lucide-file"},
      {false, "archive.tar.gz", File, false, "i-vscode-icons-file-type-zip"},
      {false, "photo.JPG", File, false, "i-vscode-icons-file-type-image"},
      {false, "vorl.config.ts", File, false, "i-vscode-icons-file-type-vorl"},
      {false, "Makefile", File, false, "i-lucide-file"},
      {false, "", File, false, "i-lucide-file"},
      {false, "a.mts", File, false, "i-vscode-icons-file-type-typescript"},
      {false, "main.py", File, false, "i-vscode-icons-file-type-python"},
      {true, "main.py", File, false, "i-lucide-file-code"},
      {true, "package.json", File, false, "i-lucide-file-json"},
      {true, "a.mts", File, false, "i-lucide-file"},
      {true, "font.woff2", File, false, "i-lucide-file"},
      {false, "bad.\xFF", File, false, "i-lucide-file"},
      {false, "LICENSE", File, false, "i-vscode-icons-file-type-license"},
      {false, "TSConfig.JSON", File, false, "i-vscode-icons-file-type-tsconfig"},
      {false, "notes.Markdown", File, false, "i-vscode-icons-file-type-markdown"},
      {false, "notes.markdowns", File, false, "i-lucide-file"},
      {false, "x.\xC3\x89", File, false, "i-lucide-file"},
      {true, "Song.FLAC", File, false, "i-lucide-file-audio"},
      {true, "notes.markdown", File, false, "i-lucide-file-text"},
  };
  for (const auto& c : cases) {
    // A mismatch does not stop the loop, so one run reports every wrong row. "main.py" stands in
    // several rows: the expected icon in the message tells them apart.
    EXPECT_EQ(file_icon_for_name(c.plain, c.name, c.kind, c.expanded), c.icon) << c.name;
  }
}

TEST(FileIcons, IconExtension) {
  EXPECT_EQ(icon_extension("A.TaR.Gz"), "gz");
  EXPECT_EQ(icon_extension(".."), std::nullopt);
  EXPECT_EQ(icon_extension(".profile"), std::nullopt);
  EXPECT_EQ(icon_extension("noext"), std::nullopt);
  // Only ASCII letters are lowered. These bytes are U+00C9, whose lower case would be C3 A9, yet
  // they come back unchanged.
  EXPECT_EQ(icon_extension("x.\xC3\x89"), "\xC3\x89");
}

}  // namespace
}  // namespace vorl::components
