#pragma once
// A code block of a markdown document: an optional header with the file's icon and name, the code
// as selectable highlighted text in the mono family, and a copy button in the top right corner
// that shows while the pointer is over the block and turns into a check mark for two seconds.

#include <optional>
#include <string>

#include "framework/element/element.h"
#include "ui-library/components/markdown/prose_context.h"

namespace vorl::components {

struct CodeBlockOptions {
  bool show_filename = true;
  bool round_top = true;
  bool framed = true;
};

// Takes the next block index whatever it draws.
fw::AnyElement render_prose_code_block(ProseContext& cx, const std::optional<std::string>& language,
                                       std::optional<std::string> filename, const std::string& code,
                                       CodeBlockOptions options, fw::Window& window, fw::App& app);

}  // namespace vorl::components
