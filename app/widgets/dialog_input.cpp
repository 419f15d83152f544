/*
 * Turns key presses and button presses into focus changes, shelf writes and searches. A shelf name
 * goes from the input through the clean-up into a rename or a create, and then into the mutation
 * the form carries; the button and Enter share that path. Nothing is kept here between calls: the
 * state lives in the input, the mutation and the debouncer that the caller passes in.
 */
#include "app/widgets/dialog_input.h"

#include "base/text/code_points.h"
#include "base/text/white_space.h"
#include "framework/window/window.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::widgets {

std::optional<std::string> replace_control_chars(std::string_view text) {
  // Cut after the blanks are collapsed: a cut may end on a blank, which stays.
  std::string name = std::string(text::first_code_points(
      text::collapse_whitespace(text::controls_as_spaces(text)), kShelfNameLimit));
  if (name.empty()) return std::nullopt;
  return name;
}

void focus_search_on_slash(const fw::Entity<vorl::components::InputState>& search,
                           const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
  const auto& stroke = event.keystroke;
  // The typed character is tested as well as the key, for layouts where a slash needs another key,
  // such as Shift with 7. That is why Shift is missing from the modifiers refused below.
  const bool slash = stroke.key == "/" || stroke.key_char == std::optional<std::string>("/");
  if (!slash || stroke.modifiers.control || stroke.modifiers.alt || stroke.modifiers.platform) {
    return;
  }
  if (window.input_handler() != nullptr) return;
  const auto& state = search.read(app);
  if (state.focus_handle.is_focused(window)) return;
  vorl::components::focus_input(state, window);
  window.stop_propagation();
}

void clear_focus_on_touch_enter(const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
  if (event.keystroke.key != "enter" || !vorl::components::touch_layout(app)) return;
  window.blur();
}

std::string read_input_text(const fw::Entity<vorl::components::InputState>& input, fw::App& app) {
  return *input.read(app).text;
}

bool submit_shelf_name(const ShelfNameForm& form, fw::App& app) {
  auto name = replace_control_chars(read_input_text(form.input, app));
  if (!name) return false;
  data::ShelfChange change;
  // A shelf id means rename, and the series in the form are then left unused; without one the new
  // shelf takes them along.
  if (form.shelf) {
    change.change = data::ShelfChange::Rename{*form.shelf, std::move(*name)};
  } else {
    change.change = data::ShelfChange::Create{std::move(*name), form.series};
  }
  // The dialog follows the run through the mutation's state, not this task.
  auto run = vorl::query::mutate(form.write, std::move(change), app);
  if (run.valid() && !run.is_finished()) run.detach();
  return true;
}

void submit_shelf_name_on_enter(const ShelfNameForm& form, const fw::KeyDownEvent& event,
                                fw::Window& window, fw::App& app) {
  if (event.keystroke.key != "enter") return;
  // The result is ignored, so Enter on a blank name writes nothing but is still kept from the
  // elements around the dialog.
  submit_shelf_name(form, app);
  window.stop_propagation();
}

void move_search_now(const fw::Entity<vorl::components::InputState>& input,
                     const DebouncedSearch& search, fw::App& app) {
  // The waiting search goes first; left in place, it would run later with older text, after the
  // search started here.
  vorl::use::debounce_cancel(search.debounced);
  search.search(read_input_text(input, app), app);
}

}  // namespace velpra::ui::widgets
