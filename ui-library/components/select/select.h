#pragma once
// `Select` and `SelectMenu`: the form control that chooses one or several values from a list. A
// trigger shows the chosen labels (or a placeholder) and, while open, a floating popup holds a
// listbox, with a search field above it in the menu face. The menu face may take its items from
// an items query and offer an entry that creates an item from the search text. One property
// record and one render serve both faces; what outlives a frame is element state under child ids
// of `id` ("open", "selection", "popup", "focus", "search", "items-query", "focus-keeper",
// "clear-hover", "layout", "appear"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/time/instant.h"
#include "framework/window/focus.h"
#include "framework/window/window.h"
#include "ui-library/components/action/group.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/items_query/items_query.h"
#include "ui-library/components/listbox/items.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

using SelectValues = std::vector<std::string>;
using SelectChange = std::function<void(const SelectValues&, fw::Window&, fw::App&)>;
using SelectOpenChange = std::function<void(bool, fw::Window&, fw::App&)>;
using SelectTextCallback = std::function<void(const std::string&, fw::Window&, fw::App&)>;
using SelectCallback = std::function<void(fw::Window&, fw::App&)>;

enum class SelectVariant : std::uint8_t { Outline = 0, Soft = 1, Subtle = 2, Ghost = 3, None = 4 };
enum class SelectCreateMode : std::uint8_t { Off = 0, WhenNoMatch = 1, UnlessExact = 2 };

// What an enclosing provider sets for the selects (and, with `SelectMenuDefaults`, the select
// menus) inside it; `base` restyles the trigger last.
struct SelectDefaults {
  std::optional<ComponentSize> size;
  std::optional<SelectVariant> variant;
  std::optional<theme::ColorRole> color;
  std::shared_ptr<const std::function<fw::Div(fw::Div)>> base;
};
struct SelectMenuDefaults : SelectDefaults {};

// A search field the caller owns: its state and the text it holds now.
struct SelectSearchField {
  fw::Entity<InputState> state;
  std::string text;
};

struct SelectProps {
  fw::ElementId id;
  std::vector<ListboxGroup> items;
  // Items the caller keeps and shares, in place of `items`: searched and drawn without a copy,
  // searched afresh at every render like `items`.
  std::shared_ptr<const std::vector<ListboxGroup>> shared_items;
  std::optional<ItemsQuery<ListboxItem>> items_query;
  std::optional<SelectValues> value;
  SelectValues default_value;
  std::optional<SignalBinding<SelectValues>> value_binding;
  std::shared_ptr<const SelectChange> on_change;
  std::optional<bool> open;
  bool default_open = false;
  std::optional<SignalBinding<bool>> open_binding;
  std::shared_ptr<const SelectOpenChange> on_open_change;
  bool multiple = false;
  bool loop = false;
  bool disabled = false;
  bool searchable = false;
  std::optional<SelectSearchField> search;
  std::optional<std::string> search_placeholder;
  std::shared_ptr<const SelectTextCallback> on_search_change;
  bool no_filter = false;
  SelectCreateMode create_mode = SelectCreateMode::Off;
  bool create_at_end = true;
  std::shared_ptr<const SelectTextCallback> on_create;
  std::shared_ptr<const SelectCallback> on_end_reached;
  bool virtualize = false;
  std::optional<std::string> placeholder;
  std::optional<std::string> label;
  ComponentSize size = ComponentSize::Md;
  bool size_set = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool color_set = false;
  SelectVariant variant = SelectVariant::Outline;
  bool variant_set = false;
  bool highlight = false;
  std::optional<std::string> icon;
  bool leading = false;
  std::optional<std::string> leading_icon;
  std::optional<bool> trailing;  // none: automatic
  std::string trailing_icon = "i-lucide-chevron-down";
  bool loading = false;
  bool list_loading = false;
  std::string loading_icon = "i-lucide-loader-circle";
  std::optional<AvatarSpec> avatar;
  std::shared_ptr<fw::AnyElement> leading_element;
  std::shared_ptr<const std::function<fw::AnyElement(const SelectValues&)>> leading_for_values;
  std::shared_ptr<fw::AnyElement> value_element;
  bool trailing_turn = false;
  bool clear = false;
  std::string clear_icon = "i-lucide-x";
  bool full_width = false;
  std::optional<float> width;
  std::optional<float> end_padding;
  std::optional<float> content_width;
  bool content_min_trigger_width = false;
  bool item_aligned = false;
  FloatingSide side = FloatingSide::Bottom;
  FloatingAlign align = FloatingAlign::Center;
  float side_offset = 8;
  bool arrow = false;
  std::optional<GroupOrientation> group_orientation;
  GroupPosition group_position = GroupPosition::Only;
  bool autofocus = false;
  fw::Duration autofocus_delay{};
  std::optional<FormFieldContext> field;
  bool menu_face = false;  // reads the menus' provider entry

  explicit SelectProps(fw::ElementId element_id) : id(std::move(element_id)) {}
};

// The two faces: a plain select, and the searchable select menu.
SelectProps select_props(fw::ElementId id);
SelectProps select_menu_props(fw::ElementId id);

// Draws either face; run for every frame the control is shown.
fw::AnyElement render_select(SelectProps props, fw::Window& window, fw::App& app);

// The popup's state, kept under "popup". Trigger and content measurements live in the floating
// layout record under "layout".
struct PopupState {
  std::optional<std::size_t> highlighted;  // into the navigable entries of the current render
  bool was_open = false;                   // the effective open flag of the previous render
};

// While the popup is open, focus that leaves `target` (the search field, or the trigger of a
// plain select) is put back, unless the select was closed meanwhile. Kept under "focus-keeper".
struct SelectOpenCell {
  bool open = false;
  // Reads the flag's source again, for the steps that run between two renders; none: the
  // caller passes the flag on every render, so the cell is all there is.
  std::function<std::optional<bool>(fw::App&)> source;
};
struct FocusKeeper {
  fw::Subscription subscription;
  fw::FocusHandle target;
  std::shared_ptr<SelectOpenCell> open_cell;
};

// Trigger sizes of one size step, in px.
struct SelectMetrics {
  float height, font_size, line_height, icon_size, padding, wide_padding, empty_padding;
};
const SelectMetrics& select_metrics(ComponentSize size);

// The popup's height before its content is measured: 8 + row height × entries (+ one row for the
// search field), at most 240.
float select_estimated_height(float row_height, std::size_t entries, bool search_field);

// The groups the popup shows: filtered and ranked by `term` unless `no_filter`, with the create
// entry (labelled `create_label`) in a group of its own when the mode and the term ask for one.
// `select_shown_refs` gives the same by address, into `groups` and `create`.
std::vector<ListboxItemRefs> select_shown_refs(const std::vector<ListboxGroup>& groups,
                                               const std::string& term, bool no_filter,
                                               SelectCreateMode mode, bool create_at_end,
                                               const ListboxItem& create);
std::vector<ListboxGroup> select_shown_groups(std::vector<ListboxGroup> groups,
                                              const std::string& term, bool no_filter,
                                              SelectCreateMode mode, bool create_at_end,
                                              const std::string& create_label);

// The trigger's text: the labels of the selected values' items, in the order of the values,
// joined with ", "; values without an item and empty labels are skipped.
std::string select_trigger_text(const std::vector<ListboxGroup>& groups,
                                const SelectValues& values);

}  // namespace vorl::components
