#pragma once
// The listbox's keyboard cursor and selection rule, shared with the select's popup: which
// navigable index a movement key leads to, and what choosing a value does to the selection.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorl::components {

// The index after `key` ("up", "down", "home", "end", "pageup", "pagedown") from `current` among
// `count` navigable items; none for any other key and for an empty list. `current` at or past
// `count` counts as none. Letters never move the cursor.
std::optional<std::size_t> highlight_for_key(std::string_view key,
                                             std::optional<std::size_t> current,
                                             std::size_t count, bool loop);

// Single choice: just the chosen value. Multiple: the first equal value removed, else appended.
// For lists of plain and of shared texts alike.
template <class Text>
std::vector<Text> toggle_value(const std::vector<Text>& values,
                               const std::type_identity_t<Text>& chosen, bool multiple) {
  if (!multiple) return {chosen};
  std::vector<Text> out = values;
  if (auto it = std::ranges::find(out, chosen); it != out.end()) {
    out.erase(it);
  } else {
    out.push_back(chosen);
  }
  return out;
}

inline std::vector<std::string> toggle_value(const std::vector<std::string>& values,
                                             const std::string& chosen, bool multiple) {
  return toggle_value<std::string>(values, chosen, multiple);
}

}  // namespace vorl::components
