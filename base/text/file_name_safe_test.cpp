#include "base/text/file_name_safe.h"

#include <gtest/gtest.h>

namespace velpra::text {
namespace {

TEST(FileNameSafe, MakesOneUsableName) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"One Piece", "One Piece"},
      {"Re:Zero / Part 2?", "Re Zero Part 2"},
      {"a\"b*c<d>e|f\\g", "a b c d e f g"},
      {"tab\tand\nnew  line", "tab and new line"},
      {std::string("nul\0byte", 8), "nul byte"},
      {"c1\xC2\x85here", "c1 here"},
      {"  Chapter 12 · The End...  ", "Chapter 12 · The End"},
      {"con", "_con"},
      {"COM1.part", "_COM1.part"},
      {"LPT0", "LPT0"},
      {"Console", "Console"},
      // Nothing left: never the empty name, which would stand for the parent folder.
      {"..", "_"},
      {"???", "_"},
      {"   ", "_"},
      {"", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_safe(c.in), c.out) << c.in;
}

TEST(FileNameSafe, KeepsEightyCharactersThenDropsTrailingDots) {
  const std::string long_name = std::string(79, 'a') + "é" + "tail";
  EXPECT_EQ(file_name_safe(long_name), std::string(79, 'a') + "é");
  EXPECT_EQ(file_name_safe(std::string(78, 'a') + ". b"), std::string(78, 'a'));
}

// The names a save dialog suggests: trimmed at both ends, "Untitled" for nothing, COM0 and LPT0
// reserved too.
TEST(SafeFileName, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"..  .", "Untitled"},
      {"", "Untitled"},
      {"con", "_con"},
      {"Com1.part", "_Com1.part"},
      {"lpt9", "_lpt9"},
      {"COM0", "_COM0"},
      {"console", "console"},
      {"com10", "com10"},
      {"com", "com"},
      {"Kestrel : Ch. 1 / Part? 2", "Kestrel Ch. 1 Part 2"},
      {" .hidden. ", "hidden"},
      // 90 characters: cut to 80, then the dots and spaces at the cut go.
      {std::string(78, 'a') + " .x" + std::string(9, 'b'), std::string(78, 'a')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
}

}  // namespace
}  // namespace velpra::text
