#pragma once
// The icon of a code language or file name, as code block headers, code-group tabs and code-tree
// rows show it.

#include <optional>
#include <string>
#include <string_view>

namespace vorl::components {

// "src/x.RS" and "rust" give the Rust icon, "package.json" the Node icon; a remark written as
// " (…)" after the name is ignored; an unknown name has no icon.
std::optional<std::string> code_language_icon(std::string_view name);

}  // namespace vorl::components
