#pragma once
// The reader's keyboard shortcuts as the reader's "Keyboard shortcuts" window and the settings
// page's reader section list them, and the label of a signed percentage (brightness, contrast).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/element/element.h"
#include "framework/style/style.h"

namespace velpra::ui::reader {

// One row: the key labels, each for one key cap in this order, and what they do.
struct ReaderShortcut {
  std::span<const std::string_view> keys;
  std::string_view description;
};

// The 31 rows in the order they are shown. Some keys appear twice: they act differently while
// auto-scroll runs.
std::span<const ReaderShortcut> reader_shortcuts();

// The rows as an element: wrapping rows of a description beside its key caps. Drawn anew each time
// the shortcuts window or the settings page's reader section is drawn. The reader's window writes
// the descriptions in the body text colour, the settings page in its secondary one.
fw::AnyElement shortcut_list(fw::Hsla description_color);

// "Normal" for 0, "+15%" above, "-20%" below.
std::string percent_label(std::int8_t value);

}  // namespace velpra::ui::reader
