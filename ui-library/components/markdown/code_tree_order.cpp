/*
 * Sorts a tree one level at a time: light records of folder flag, lowercased name and index are
 * sorted first, then the nodes are moved once each into that order, and the sort recurses into the
 * folders.
 */
#include "ui-library/components/markdown/code_tree_order.h"

#include <algorithm>
#include <cstddef>

#include "base/text/case_mapping.h"

namespace vorl::components {

void sort_code_tree(std::vector<CodeTreeNode>& nodes) {
  // Lowercase each name once, not once per comparison.
  struct Keyed {
    bool file;
    std::string key;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    keyed.push_back({!nodes[i].children.has_value(), velpra::text::lowercase(nodes[i].name), i});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // With file false for folders, folder "z" goes before file "a".
    if (a.file != b.file) return !a.file;
    return a.key < b.key;
  });
  std::vector<CodeTreeNode> sorted;
  sorted.reserve(nodes.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(nodes[k.index]));
  nodes = std::move(sorted);
  for (CodeTreeNode& node : nodes) {
    if (node.children) sort_code_tree(*node.children);
  }
}

}  // namespace vorl::components
