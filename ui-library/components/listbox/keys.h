#pragma once
// The listbox's keyboard cursor and selection rule, shared with the select's popup: which
// navigable index a movement key leads to, and what choosing a value does to the selection.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::components {

// The index after `key` ("up", "down", "home", "end", "pageup", "pagedown") from `current` among
// `count` navigable items; none for any other key and for an empty list. `current` at or past
// `count` counts as none. Letters never move the cursor.
std::optional<std::size_t> highlight_for_key(std::string_view key,
                                             std::optional<std::size_t> current,
                                             std::size_t count, bool loop);

// Single choice: just the chosen value. Multiple: the first equal value removed, else appended.
std::vector<std::string> toggle_value(const std::vector<std::string>& values,
                                      const std::string& chosen, bool multiple);

}  // namespace vorl::components
