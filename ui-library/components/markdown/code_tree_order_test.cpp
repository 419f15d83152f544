#include "ui-library/components/markdown/code_tree_order.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

CodeTreeNode file(std::string name) { return {std::move(name), std::nullopt}; }
CodeTreeNode folder(std::string name, std::vector<CodeTreeNode> children = {}) {
  return {std::move(name), std::move(children)};
}

std::vector<std::string> names(const std::vector<CodeTreeNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.name);
  return out;
}

TEST(CodeTreeOrder, FoldersFirstThenNamesWithoutCase) {
  struct Case {
    std::vector<CodeTreeNode> in;
    std::vector<std::string> out;
  } cases[] = {
      {{file("b.txt"), folder("a"), file("A.md")}, {"a", "A.md", "b.txt"}},
      // Names that differ only in case keep their input order, either way round.
      {{file("readme"), file("README"), file("ReadMe")}, {"readme", "README", "ReadMe"}},
      {{file("README"), file("readme")}, {"README", "readme"}},
      // An empty folder is still a folder.
      {{file("a"), folder("z")}, {"z", "a"}},
      // Full Unicode lowercasing: a capital accented letter equals its small form.
      {{file("Été"), file("été"), file("Ea")}, {"Ea", "Été", "été"}},
      {{file("ΣΑ"), file("σα"), file("Z")}, {"Z", "ΣΑ", "σα"}},
      // A prefix sorts first.
      {{file("ab"), file("a")}, {"a", "ab"}},
  };
  for (auto& c : cases) {
    sort_code_tree(c.in);
    EXPECT_EQ(names(c.in), c.out);
  }
}

TEST(CodeTreeOrder, EveryLevelIsSorted) {
  std::vector<CodeTreeNode> tree{
      file("z"), folder("src", {file("b"), folder("lib", {file("y"), file("x")}), file("A")})};
  sort_code_tree(tree);
  ASSERT_EQ(names(tree), (std::vector<std::string>{"src", "z"}));
  const auto& src = *tree[0].children;
  EXPECT_EQ(names(src), (std::vector<std::string>{"lib", "A", "b"}));
  EXPECT_EQ(names(*src[0].children), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace vorl::components
