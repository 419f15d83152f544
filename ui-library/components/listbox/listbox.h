#pragma once
// `Listbox`: a grouped list of choosable items in a scrolling box, with an optional search field
// above it, a keyboard highlight, single or multiple selection held as a controllable value, a
// loading and an empty state, and a virtual mode that builds only the rows near the view. Built
// anew every frame; what must last (value, highlight, scroll, focus) is element state under
// child ids of `id`. UI thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/listbox/items.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

using ListboxValues = std::vector<std::string>;
using ListboxChange = std::function<void(const ListboxValues&, fw::Window&, fw::App&)>;
using ListboxHighlightCallback = std::function<void(std::size_t, fw::Window&, fw::App&)>;
using ListboxEndReached = std::function<void(fw::Window&, fw::App&)>;

// What an enclosing provider sets for the listboxes inside it.
struct ListboxDefaults {
  std::optional<ComponentSize> size;
  std::optional<theme::ColorRole> color;
};

struct Listbox {
  fw::ElementId id;
  std::vector<ListboxGroup> items{ListboxGroup{}};
  // Groups the caller has already filtered and keeps for its own listeners: drawn as they are,
  // in place of `items`, without a copy.
  std::shared_ptr<const std::vector<ListboxGroup>> shared_items;
  // Entries picked from lists the caller keeps (a search it ran): drawn as they are, in place of
  // `items` and `shared_items`, without a copy.
  std::shared_ptr<const ListboxShownGroups> shown_groups;
  std::optional<std::size_t> highlighted;
  ListboxValues default_value;
  std::optional<ListboxValues> value;
  std::optional<SignalBinding<ListboxValues>> value_binding;
  std::shared_ptr<const ListboxChange> on_change;
  std::shared_ptr<const ListboxHighlightCallback> on_highlight;
  std::optional<fw::Entity<InputState>> search_input;
  std::string search_term;
  std::shared_ptr<const InputChangeCallback> on_search_change;
  std::optional<std::string> search_placeholder;
  std::optional<std::string> search_icon;
  bool search_loading = false;
  bool ignore_filter = false;
  std::optional<std::string> aria_label;
  const char* locale_prefix = "listbox";
  bool loading = false;
  std::string loading_icon = "i-lucide-loader-circle";
  std::string selected_icon = "i-lucide-check";
  std::shared_ptr<const ListboxEndReached> on_end_reached;
  float max_height = 240;
  std::optional<float> empty_padding;
  bool multiple = false;
  bool disabled = false;
  bool highlight = false;
  bool loop = false;
  bool embedded = false;
  bool virtualize = false;
  bool autofocus = false;
  fw::Duration autofocus_delay{};
  ComponentSize size = ComponentSize::Md;
  bool size_set = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool color_set = false;
  std::optional<FormFieldContext> field;

  explicit Listbox(fw::ElementId element_id) : id(std::move(element_id)) {}

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The listbox's cursor, kept under "highlight".
struct HighlightState {
  std::optional<std::size_t> highlighted;
};

// Sets the cursor; the listbox draws again only when it moved.
void set_highlight(const fw::Entity<HighlightState>& state, std::size_t index, fw::App& app);

// What the list last scrolled to and last reported its end for, kept under "scroll". Written
// while drawing, so it never asks for a new frame.
struct ScrollState {
  std::optional<std::size_t> last_scrolled;
  std::optional<std::size_t> last_end_count;
};

}  // namespace vorl::components
