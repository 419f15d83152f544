#pragma once
// The order of a code tree's levels: folders before files, then by name without regard to case
// (full Unicode lowercasing, compared byte by byte in UTF-8). Equal nodes keep their input order.

#include <optional>
#include <string>
#include <vector>

namespace vorl::components {

// A node of a file-path tree; a node with a list of children, even an empty one, is a folder.
struct CodeTreeNode {
  std::string name;
  std::optional<std::vector<CodeTreeNode>> children;
  std::string path;  // the names from the root down, joined with "/"
  friend bool operator==(const CodeTreeNode&, const CodeTreeNode&) = default;
};

// Orders the siblings in place, then the children of every folder among them, depth first.
void sort_code_tree(std::vector<CodeTreeNode>& nodes);

}  // namespace vorl::components
