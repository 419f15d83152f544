#pragma once
// `InputMenu`: a text input whose text filters a list of items shown in a popup beside it; a
// combobox for one value, a tag input for several (shown as removable tags before the input), or
// a free-text field with suggestions (the typed text is the value). Built anew every frame; what
// must last is element state under child ids of `id` ("value", "input-menu", "items-query",
// "content-fade") and the caller's `InputState`. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/action/group.h"
#include "ui-library/components/advanced_forms/search_filter.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/form_field/context.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/input_menu/placement.h"
#include "ui-library/components/input_menu/state.h"
#include "ui-library/components/items_query/items_query.h"
#include "ui-library/components/listbox/items.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// Whether the control has a trigger: never, always, or when an icon asks for one.
enum class TrailingMode : std::uint8_t { Off = 0, On = 1, Auto = 2 };
enum class CreateItemPosition : std::uint8_t { Top = 0, Bottom = 1 };
// NoMatch: offered while nothing matches; NoExactValue: unless an item's value is the term.
enum class CreateItemWhen : std::uint8_t { NoMatch = 0, NoExactValue = 1 };
struct CreateItem {
  CreateItemPosition position = CreateItemPosition::Bottom;
  CreateItemWhen when = CreateItemWhen::NoMatch;
};
// The popup's width: the control's, at least the control's, or its content's.
enum class ContentWidth : std::uint8_t { Match = 0, AtLeast = 1, Auto = 2 };

// What an enclosing provider sets for the input menus inside it.
struct InputMenuDefaults {
  std::optional<ComponentSize> size;
  std::optional<InputVariant> variant;
  std::optional<theme::ColorRole> color;
};

using InputMenuRowSlot = std::function<fw::AnyElement(const ListboxItem&, fw::App&)>;

struct InputMenu {
  fw::ElementId id;
  InputHandle input;

  // Values.
  std::optional<SignalBinding<InputMenuValues>> value_binding;
  std::optional<InputMenuValues> value;
  InputMenuValues default_value;
  std::shared_ptr<const InputMenuValuesCallback> on_change;
  bool multiple = false;
  bool free_text = false;  // wins over `multiple`

  // Open flag.
  std::optional<SignalBinding<bool>> open_binding;
  std::optional<bool> open;
  bool default_open = false;
  std::shared_ptr<const InputMenuFlagCallback> on_open_change;
  bool open_on_click = false;
  bool open_on_focus = false;

  // Search.
  std::optional<std::string> search_term;
  std::string default_search_term;
  std::shared_ptr<const InputMenuTextCallback> on_search_change;
  bool reset_search_on_close = true;
  bool reset_search_on_select = true;
  std::vector<FilterField> filter_fields{FilterField::LabelField};
  bool ignore_filter = false;

  // Items.
  std::vector<ListboxGroup> items;
  // Groups the caller keeps: read in place of `items`, without a copy.
  std::shared_ptr<const std::vector<ListboxGroup>> shared_items;
  std::optional<ItemsQuery<ListboxItem>> items_query;
  std::optional<CreateItem> create_item;
  bool loop_highlight = false;
  bool virtual_list = false;
  bool show_descriptions = true;
  bool hide_when_empty = false;

  // Look.
  InputVariant variant = InputVariant::outline;
  bool variant_set = false;
  ComponentSize size = ComponentSize::Md;
  bool size_set = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool color_set = false;
  bool highlight = false;
  bool full_width = false;
  bool disabled = false;
  bool required = false;
  bool loading = false;
  std::optional<std::string> placeholder;
  std::optional<std::string> aria_label;
  std::optional<FormFieldContext> field;
  std::optional<GroupOrientation> group_orientation;
  GroupPosition group_position = GroupPosition::Only;

  // Icons and slots.
  std::optional<std::string> icon;
  std::optional<std::string> leading_icon;
  std::optional<std::string> trailing_icon = "i-lucide-chevron-down";
  bool leading = false;
  TrailingMode trailing = TrailingMode::Auto;
  float trailing_icon_rotation = 0;  // turns, while open
  std::string loading_icon = "i-lucide-loader-circle";
  std::string selected_icon = "i-lucide-check";
  std::string delete_icon = "i-lucide-x";
  std::string clear_icon = "i-lucide-x";
  bool clear = false;
  std::optional<AvatarSpec> avatar;
  std::shared_ptr<fw::AnyElement> leading_element;
  std::vector<fw::AnyElement> children;
  std::shared_ptr<const InputMenuRowSlot> leading_slot, label_slot, trailing_slot;

  // Popup.
  PopupSide content_side = PopupSide::Bottom;
  PopupAlign content_align = PopupAlign::Center;
  float content_offset = 8;
  bool arrow = false;
  ContentWidth content_width = ContentWidth::Match;
  std::shared_ptr<const InputMenuCallback> end_reached;

  // Further callbacks for the state's operations.
  std::shared_ptr<const InputMenuTextCallback> on_create;
  std::shared_ptr<const InputMenuCallback> on_clear;
  std::shared_ptr<const InputMenuTextCallback> on_remove_tag;
  std::shared_ptr<const InputMenuTextCallback> on_highlight;
  std::shared_ptr<const InputMenuCallback> on_blur;
  std::shared_ptr<const InputMenuCallback> on_focus;
  // Whether typing a text highlights the first entry (none: every text does). Without the
  // highlight, Enter leaves the typed text to the caller.
  std::shared_ptr<const InputMenuTypedCheck> highlight_typed;

  InputMenu(fw::ElementId element_id, InputHandle input_state)
      : id(std::move(element_id)), input(std::move(input_state)) {}

  // Sets the look and records that the caller chose it (providers no longer replace it).
  InputMenu& with_size(ComponentSize s) & {
    size = s;
    size_set = true;
    return *this;
  }
  InputMenu& with_variant(InputVariant v) & {
    variant = v;
    variant_set = true;
    return *this;
  }
  InputMenu& with_color(theme::ColorRole c) & {
    color = c;
    color_set = true;
    return *this;
  }
  // As a member of a field group: square corners towards the neighbours, and the group's size
  // (255: none) unless the caller chose one.
  InputMenu& in_field_group(GroupOrientation orientation, GroupPosition position,
                            std::uint8_t group_size) & {
    group_orientation = orientation;
    group_position = position;
    if (!size_set && group_size <= 4) size = static_cast<ComponentSize>(group_size);
    return *this;
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Metrics of one size class, in px.
struct InputMenuMetrics {
  float control_gap, padding_x, text_size, line_height, tag_text_size, tag_line_height,
      avatar_text_size, chip_size;
  float row_height() const { return 2 * control_gap + line_height; }
};
const InputMenuMetrics& input_menu_metrics(ComponentSize size);

// Which icons the control's leading slot and trigger show, and which of them is the spinning
// loading indicator. `trailing` Auto counts as neither On nor Off.
struct InputMenuSlots {
  std::optional<std::string> leading;
  std::optional<std::string> trailing;
  bool leading_spins = false;
  bool trailing_spins = false;
};
InputMenuSlots input_menu_slots(const InputMenu& menu);

// One row of the popup list.
struct InputMenuRow {
  struct GapRow {
    bool divider = false;
  };
  struct HeadingRow {
    std::string text;
  };
  struct SeparatorRow {};
  struct ItemRow {
    std::optional<std::size_t> navigable_index;  // none: disabled
    const ListboxItem* item = nullptr;           // in the groups the rows were built from
  };
  struct CreateRow {
    std::string term;
    std::size_t navigable_index = 0;
  };
  std::variant<GapRow, HeadingRow, SeparatorRow, ItemRow, CreateRow> row;
};

// The popup's rows for the filtered groups, with the entries that can be highlighted and where
// each of them sits in the rows. Rows and entries point into the groups, which they share.
struct InputMenuRows {
  std::vector<InputMenuRow> rows;
  NavigableEntries navigable;
  std::vector<std::size_t> row_positions;  // by navigable index
  bool has_items = false;                  // an entry of kind Item, disabled or not
  bool has_create_row = false;
};
// Whether `create` offers a row for `term` over the filtered groups.
bool input_menu_offers_create(const std::vector<ListboxGroup>& filtered, const std::string& term,
                              const std::optional<CreateItem>& create);
InputMenuRows build_input_menu_rows(std::shared_ptr<const std::vector<ListboxGroup>> filtered,
                                    const velpra::text::SharedString& term,
                                    const std::optional<CreateItem>& create,
                                    bool virtual_list);

// The virtual list's height: rows × row height and its 4 px insets, at most 240.
float input_menu_virtual_list_height(std::size_t rows, float row_height);

// The leading avatar frame of the control and of the rows: the raised surface, muted initials.
fw::AnyElement render_input_menu_avatar(const AvatarSpec& avatar, float diameter, float text_size,
                                        fw::Window& window, fw::App& app);

}  // namespace vorl::components
