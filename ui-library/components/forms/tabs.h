#pragma once
// `Tabs`: a strip of tabs with a sliding indicator and, below or beside it, the selected tab's
// panel. The selected index is the caller's (a plain value or a bound signal) or kept by the
// strip. The indicator follows the tab bounds measured in the previous layout, so the first frame
// of a strip has none (a `Filled` strip paints the selected tab's own accent instead) and a
// stable strip stops rendering once its bounds stop changing.
//
// A component: what outlives a frame is keyed element state under its id ("value", "focus-N",
// "measure", "indicator"). UI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "ui-library/components/controllable.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class TabsVariant : std::uint8_t { Filled = 0, Underline = 1 };

struct TabsItem {
  std::string label;
  std::optional<std::string> icon;        // before the label
  std::optional<std::string> badge;       // shown in a badge after the label
  std::optional<fw::AnyElement> content;  // the tab's panel; none: no panel
  bool disabled = false;                  // neither selectable nor focusable

  TabsItem&& with_icon(std::string name) && { return (icon = std::move(name), std::move(*this)); }
  TabsItem&& with_content(fw::AnyElement e) && {
    return (content = std::move(e), std::move(*this));
  }
  TabsItem&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
};

// What a provider scope gives the strips below it; a strip keeps what its caller set.
struct TabsDefaults {
  std::optional<TabsVariant> variant;
  std::optional<ComponentSize> size;
  std::optional<theme::ColorRole> color;
};

struct Tabs {
  using OnChange = Controllable<std::size_t>::OnChange;

  fw::ElementId id;
  std::vector<TabsItem> items;
  std::optional<std::size_t> value;  // the caller's selection; shown clamped to the last tab
  std::size_t default_value = 0;     // the first selection of a strip that keeps its own
  std::shared_ptr<const OnChange> on_change;
  std::optional<SignalBinding<std::size_t>> bound_value;  // see `tabs_bind_value`
  float gap = 8;                                          // px between the strip and the panel
  TabsVariant variant = TabsVariant::Filled;
  bool vertical = false;        // the strip beside the panel
  bool content = true;          // panels are built at all
  bool unmount_on_hide = true;  // off: every panel is built, the unselected ones hidden
  bool fill = false;            // the tabs of a horizontal strip share its width
  bool stacked = false;         // icon above a small label
  ComponentSize size = ComponentSize::Md;
  theme::ColorRole color = theme::ColorRole::Primary;
  bool color_set = false, variant_set = false, size_set = false;  // provider defaults leave them

  // Chained setters; `with_color`, `with_variant` and `with_size` also mark the field as set by
  // the caller.
  Tabs&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Tabs&& with_variant(TabsVariant v) && {
    return (variant = v, variant_set = true, std::move(*this));
  }
  Tabs&& with_size(ComponentSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Tabs&& with_value(std::size_t index) && { return (value = index, std::move(*this)); }
  Tabs&& with_default_value(std::size_t index) && {
    return (default_value = index, std::move(*this));
  }
  Tabs&& with_on_change(OnChange f) && {
    on_change = std::make_shared<const OnChange>(std::move(f));
    return std::move(*this);
  }
  Tabs&& with_gap(float px) && { return (gap = px, std::move(*this)); }
  Tabs&& with_vertical(bool on) && { return (vertical = on, std::move(*this)); }
  Tabs&& with_content(bool on) && { return (content = on, std::move(*this)); }
  Tabs&& with_unmount_on_hide(bool on) && { return (unmount_on_hide = on, std::move(*this)); }
  Tabs&& with_fill(bool on) && { return (fill = on, std::move(*this)); }
  Tabs&& with_stacked(bool on) && { return (stacked = on, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A strip with this id and these tabs, everything else at its default; the set-by-caller flags
// stay off, so provider defaults apply.
Tabs new_tabs(fw::ElementId id, std::vector<TabsItem> items);
// The same for a two-tab strip; the first element is tab 0.
Tabs new_tabs_from_array(fw::ElementId id, std::array<TabsItem, 2> items);
// The item with its badge replaced by `text` (a count is written as plain decimal digits).
TabsItem set_tab_badge(TabsItem item, std::string text);
// Binds the selection to `signal`, releasing an earlier binding: the strip reads it every render
// (and renders again when it changes) and writes a click through it before `on_change`.
Tabs tabs_bind_value(Tabs tabs, use::Signal<std::size_t> signal);

// The bounds of each tab button in the last layout, relative to the list's padding box.
struct TabsMeasurement {
  std::vector<fw::Bounds> bounds;
  std::optional<std::size_t> selected;  // as last rendered
};

// Updates `m` from the bounds of the list's children (reference, track, indicator, then the
// `tabs` buttons of the render that listened). Nothing is received: no change. True when the
// stored list changed (a NaN never equals, so it always counts as a change).
bool update_tabs_measurement(TabsMeasurement& m, std::span<const fw::Bounds> children,
                             std::size_t tabs);

// The tabs' selection callback, shared by a render's click and key listeners.
using TabSelect = std::function<void(std::size_t, fw::Window&, fw::App&)>;

// The click listener of tab `index`: selects it; the event is not passed on.
fw::EventHandler<fw::ClickEvent> select_tab_on_click(std::shared_ptr<const TabSelect> select,
                                                     std::size_t index);

// Per-size look of a tab, in px.
struct TabsMetrics {
  float padding_x, padding_y, text_size, line_height, icon_size;  // padding_y is also the gap
};
TabsMetrics tabs_metrics(ComponentSize size, bool stacked);

}  // namespace vorl::components
