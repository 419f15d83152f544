#pragma once
// The command palette: a search row (search icon or, inside a sub-level, a back button; the
// field; a trailing icon or loading icon; an optional close button), the result groups in a
// scrolling viewport or one virtual list, or an empty-state text, and an optional footer. It
// fills what its host gives it; the host decides when it shows and owns the search field's
// state. Everything that outlives a frame is keyed under the palette's id: "palette-state",
// "value" (the selected values when nobody else holds them) and each asynchronous group's
// "items-query". UI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/menu/palette_rows.h"
#include "ui-library/components/menu/palette_search.h"
#include "ui-library/components/menu/palette_state.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

struct PaletteButtonSettings {
  std::string icon;
  theme::ColorRole color = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Link;
};

using PaletteGroupRenderer =
    std::function<fw::AnyElement(const CommandPaletteGroup&, fw::Window&, fw::App&)>;
// A group label renderer: for groups whose slot is `name`, or, without a name, for any group
// no named one applies to.
struct PaletteLabelSlot {
  std::optional<std::string> name;
  PaletteGroupRenderer render;
};

struct CommandPalette {
  explicit CommandPalette(fw::ElementId id) : id(std::move(id)) {}

  fw::ElementId id;
  std::vector<CommandPaletteGroup> groups;
  PaletteSearchOptions search_options;
  ComponentSize size = ComponentSize::Md;
  bool input = true;  // the search row is shown
  // The search field's state, held by the host so that the term outlives the palette; none:
  // kept under the palette's id.
  std::optional<fw::Entity<InputState>> input_state;
  std::optional<std::string> search_term;  // controlled: replaces the field's text
  std::optional<std::string> placeholder;
  std::optional<std::string> icon = "i-lucide-search";
  std::optional<std::string> trailing_icon;
  bool loading = false;
  std::string loading_icon = "i-lucide-loader-circle";
  std::string selected_icon = "i-lucide-check";
  std::string children_icon = "i-lucide-chevron-right";
  std::optional<PaletteButtonSettings> back = PaletteButtonSettings{"i-lucide-arrow-left"};
  std::optional<PaletteButtonSettings> close;
  std::optional<fw::StyleRefinement> close_style;
  bool autofocus = true;
  bool disabled = false;
  bool enlarge_input_text = false;
  bool virtualize = false;
  bool preserve_group_order = false;
  bool multiple = false;
  bool loop = false;
  std::optional<std::vector<std::string>> value;  // controlled selected values
  std::vector<std::string> default_value;
  std::optional<SignalBinding<std::vector<std::string>>> value_binding;
  PaletteValuesCallback on_values_change;
  PaletteTermCallback on_search_term_change;
  PaletteFlagCallback on_close;  // the close button, with true
  PaletteFlagCallback on_back;   // after a sub-level was left, with true
  std::vector<PaletteSlot> item_slots;
  std::vector<PaletteLabelSlot> label_slots;
  std::function<fw::AnyElement(const std::string& term, fw::Window&, fw::App&)> empty;
  std::function<fw::AnyElement(fw::Window&, fw::App&)> footer;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The px values of one palette size (rem at 16 px).
struct PaletteSizeMetrics {
  float search_height;
  float search_padding;
  float icon_size;
  float label_padding;
  float label_text;
  float label_line;
  float empty_padding;
  float empty_text;
  float empty_line;
};
const PaletteSizeMetrics& palette_size_metrics(ComponentSize size);

fw::AnyElement render_command_palette(CommandPalette palette, fw::Window& window, fw::App& app);

}  // namespace vorl::components
