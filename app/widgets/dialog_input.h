#pragma once
// What the dialogs of the library and series pages attach to their text inputs and buttons: the
// shelf dialog's save (from its button or Enter in its name input), the move dialog's "search now",
// and reading an input's text for the MangaDex forms. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/data/writes.h"
#include "framework/app/app.h"
#include "framework/window/input.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/mutation.h"
#include "ui-library/use/debounce.h"

namespace fw {
class Window;
}

namespace velpra::ui::widgets {

// The longest shelf name, in characters.
inline constexpr std::size_t kShelfNameLimit = 60;

// A shelf name as it is stored: control characters as blanks, runs of white space as one blank,
// no blank at either end, at most 60 characters. None when nothing is left.
std::optional<std::string> replace_control_chars(std::string_view text);

// "/" on a page (no Control, Alt or platform key) takes the keyboard to the page's search input
// and goes no further; typed into a text field, the search one or another, it stays a character.
void focus_search_on_slash(const fw::Entity<vorl::components::InputState>& search,
                           const fw::KeyDownEvent& event, fw::Window& window, fw::App& app);

// Enter in the touch layout puts the on-screen keyboard away: the focused text field loses the
// focus. Without the touch layout Enter is left alone.
void clear_focus_on_touch_enter(const fw::KeyDownEvent& event, fw::Window& window, fw::App& app);

// A copy of the input's current text.
std::string read_input_text(const fw::Entity<vorl::components::InputState>& input, fw::App& app);

using ShelfWrite =
    std::shared_ptr<vorl::query::MutationHandle<data::ShelfChange, std::monostate, std::string>>;

// What the shelf dialog saves from: its name input, the shelf it renames (none: it creates one,
// with `series` on it) and the library's shelf-write mutation.
struct ShelfNameForm {
  fw::Entity<vorl::components::InputState> input;
  std::optional<std::int64_t> shelf;
  data::SeriesList series;
  ShelfWrite write;
};

// Creates or renames the shelf under the input's name; a name that normalises to nothing writes
// nothing. True when a write started.
bool submit_shelf_name(const ShelfNameForm& form, fw::App& app);

// Enter in the name input saves and goes no further; every other key is left alone.
void submit_shelf_name_on_enter(const ShelfNameForm& form, const fw::KeyDownEvent& event,
                                fw::Window& window, fw::App& app);

// The move dialog's search: typing goes through `debounced`; `search` runs one at once (and
// ignores a text that is blank).
struct DebouncedSearch {
  vorl::use::Debounced<std::string> debounced;
  std::function<void(std::string, fw::App&)> search;
};

// Drops the search waiting in the debouncer and searches the input's text now.
void move_search_now(const fw::Entity<vorl::components::InputState>& input,
                     const DebouncedSearch& search, fw::App& app);

}  // namespace velpra::ui::widgets
