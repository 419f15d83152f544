#pragma once
// `Button`: the push button. An optional leading part (icon, spinner, avatar or caller content), a
// one-line label and an optional trailing part, coloured by a colour role in a variant and sized
// on five steps. It runs a click callback, an asynchronous one whose run can show a spinner by
// itself, submits a form-like target and can lead somewhere as a link. Hover colours fade through
// the tint of `tint.h`. A component: what outlives a frame is keyed element state under its id
// ("hovered", "tint", "loading-auto", "preload"). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "ui-library/components/action/button_size.h"
#include "ui-library/components/action/group.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/router/location.h"
#include "ui-library/router/navigator.h"
#include "ui-library/router/preload_intent.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {


// Colour, variant and size for the buttons below a provider; a button keeps what its caller set.
struct ButtonDefaults {
  std::optional<theme::ColorRole> color;
  std::optional<theme::ColorVariant> variant;
  std::optional<ButtonSize> size;
};

using ButtonClick = std::function<void(const fw::ClickEvent&, fw::Window&, fw::App&)>;
using ButtonAsyncClick =
    std::function<fw::Task<void>(const fw::ClickEvent&, fw::Window&, fw::App&)>;

// A form-like target a button submits.
class SubmitTarget {
 public:
  virtual ~SubmitTarget() = default;
  virtual bool is_busy(fw::App& app) = 0;
  virtual void submit(fw::Window& window, fw::App& app) = 0;
};

struct Button {
  fw::ElementId id;
  std::string label;
  std::optional<std::string> accessible_label;
  std::optional<std::string> tooltip;
  std::vector<std::string> tooltip_keys;
  std::optional<std::string> icon, leading_icon, trailing_icon, loading_icon;
  bool leading = false;
  std::optional<bool> trailing;  // none: unset
  std::optional<Avatar> avatar;
  std::shared_ptr<fw::AnyElement> leading_slot, trailing_slot;
  theme::ColorRole color = theme::ColorRole::Primary;
  theme::ColorVariant variant = theme::ColorVariant::Solid;
  bool color_set = false, variant_set = false;  // set by the caller: provider defaults leave them
  std::optional<theme::ColorRole> active_color;
  std::optional<theme::ColorVariant> active_variant;
  std::optional<theme::ColorRole> leading_icon_color;
  ButtonSize size = ButtonSize::Md;
  bool size_set = false;  // set by the caller: a provider's size leaves it
  bool square = false;
  bool block = false;
  std::optional<float> label_min_width;
  bool disabled = false;
  bool loading = false;
  bool loading_auto = false;
  std::shared_ptr<const ButtonClick> on_click;
  std::shared_ptr<const ButtonAsyncClick> on_click_async;
  std::shared_ptr<SubmitTarget> submit_target;
  std::optional<router::LinkTarget> link_target;
  bool exact = false;
  bool active = false;
  bool active_set = false;
  std::shared_ptr<router::Navigator> navigator;
  router::PreloadMode preload = router::PreloadMode::RouterDefault;
  std::optional<fw::FocusHandle> focus_handle;
  bool tab_stop = true;
  bool default_on_press = true;
  bool selected = false;
  std::optional<bool> expanded;
  std::optional<GroupOrientation> group_orientation;
  GroupPosition group_position = GroupPosition::Only;
  float trailing_turn = 0;  // turns
  std::optional<fw::StyleRefinement> style, active_style, inactive_style;

  // Chained setters, one per property; `with_color`, `with_variant`, `with_size` and
  // `with_active` also mark the property as set by the caller.
  Button&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Button&& with_variant(theme::ColorVariant v) && {
    return (variant = v, variant_set = true, std::move(*this));
  }
  Button&& with_active(bool on) && { return (active = on, active_set = true, std::move(*this)); }
  Button&& with_size(ButtonSize s) && { return (size = s, size_set = true, std::move(*this)); }
  Button&& with_icon(std::string name) && { return (icon = std::move(name), std::move(*this)); }
  Button&& with_leading_icon(std::string name) && {
    return (leading_icon = std::move(name), std::move(*this));
  }
  Button&& with_trailing_icon(std::string name) && {
    return (trailing_icon = std::move(name), std::move(*this));
  }
  Button&& with_trailing(bool on) && { return (trailing = on, std::move(*this)); }
  Button&& with_tooltip(std::string text) && {
    return (tooltip = std::move(text), std::move(*this));
  }
  Button&& with_disabled(bool on) && { return (disabled = on, std::move(*this)); }
  Button&& with_loading(bool on) && { return (loading = on, std::move(*this)); }
  Button&& with_loading_auto(bool on) && { return (loading_auto = on, std::move(*this)); }
  Button&& with_on_click_async(ButtonAsyncClick f) && {
    on_click_async = std::make_shared<const ButtonAsyncClick>(std::move(f));
    return std::move(*this);
  }
  Button&& with_submit_target(std::shared_ptr<SubmitTarget> target) && {
    return (submit_target = std::move(target), std::move(*this));
  }
  Button&& with_link(router::LinkTarget target) && {
    return (link_target = std::move(target), std::move(*this));
  }
  Button&& with_navigator(std::shared_ptr<router::Navigator> nav) && {
    return (navigator = std::move(nav), std::move(*this));
  }
  Button&& with_group(GroupOrientation o, GroupPosition p) && {
    return (group_orientation = o, group_position = p, std::move(*this));
  }
  Button&& with_style(fw::StyleRefinement s) && { return (style = std::move(s), std::move(*this)); }
  Button&& with_accessible_label(std::string text) && {
    return (accessible_label = std::move(text), std::move(*this));
  }
  Button&& with_tooltip_keys(std::vector<std::string> keys) && {
    return (tooltip_keys = std::move(keys), std::move(*this));
  }
  Button&& with_loading_icon(std::string name) && {
    return (loading_icon = std::move(name), std::move(*this));
  }
  Button&& with_leading(bool on) && { return (leading = on, std::move(*this)); }
  Button&& with_avatar(Avatar a) && { return (avatar = std::move(a), std::move(*this)); }
  Button&& with_leading_slot(fw::AnyElement e) && {
    return (leading_slot = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Button&& with_trailing_slot(fw::AnyElement e) && {
    return (trailing_slot = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Button&& with_active_color(theme::ColorRole c) && { return (active_color = c, std::move(*this)); }
  Button&& with_active_variant(theme::ColorVariant v) && {
    return (active_variant = v, std::move(*this));
  }
  Button&& with_leading_icon_color(theme::ColorRole c) && {
    return (leading_icon_color = c, std::move(*this));
  }
  Button&& with_square(bool on) && { return (square = on, std::move(*this)); }
  Button&& with_block(bool on) && { return (block = on, std::move(*this)); }
  Button&& with_label_min_width(float px) && { return (label_min_width = px, std::move(*this)); }
  Button&& with_exact(bool on) && { return (exact = on, std::move(*this)); }
  Button&& with_preload(router::PreloadMode mode) && { return (preload = mode, std::move(*this)); }
  Button&& with_focus_handle(fw::FocusHandle handle) && {
    return (focus_handle = std::move(handle), std::move(*this));
  }
  Button&& with_tab_stop(bool on) && { return (tab_stop = on, std::move(*this)); }
  Button&& with_default_on_press(bool on) && { return (default_on_press = on, std::move(*this)); }
  Button&& with_selected(bool on) && { return (selected = on, std::move(*this)); }
  Button&& with_expanded(bool on) && { return (expanded = on, std::move(*this)); }
  Button&& with_trailing_turn(float turns) && { return (trailing_turn = turns, std::move(*this)); }
  Button&& with_active_style(fw::StyleRefinement s) && {
    return (active_style = std::move(s), std::move(*this));
  }
  Button&& with_inactive_style(fw::StyleRefinement s) && {
    return (inactive_style = std::move(s), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A button with this id and label and every other property at its default.
Button new_button(fw::ElementId id, std::string label);

// Stores `callback` as the click callback, releasing an earlier one.
Button button_on_click(Button button, ButtonClick callback);

// What a button's click listener captures when it renders.
struct ButtonClickRecord {
  std::shared_ptr<const ButtonClick> on_click;
  std::shared_ptr<const ButtonAsyncClick> on_click_async;
  std::shared_ptr<SubmitTarget> submit_target;
  bool loading_auto = false;
  fw::WeakEntity<bool> loading_flag;  // the button's "loading-auto" flag
  std::optional<router::LinkTarget> link_target;
  std::shared_ptr<router::Navigator> navigator;
};

// A click on an enabled button, in this order: the click callback; the asynchronous callback
// (with loading-auto its flag is set until the returned task ends, however it ends); the submit
// target; link activation.
void activate_button(const ButtonClickRecord& record, const fw::ClickEvent& event,
                     fw::Window& window, fw::App& app);

// Where the tooltip module builds a button's tooltip: an element with id `id` showing `text` and
// `keys` that renders `trigger` (the button without its tooltip). Installed once at start; with
// none a button with a tooltip draws itself alone.
using ButtonTooltipBuilder =
    std::function<fw::AnyElement(fw::ElementId id, std::string text, std::vector<std::string> keys,
                                 fw::AnyElement trigger, fw::Window& window, fw::App& app)>;
void set_button_tooltip_builder(fw::App& app, ButtonTooltipBuilder builder);

// Height, padding, gap, text and icon sizes of a size step, in px.
struct ButtonMetrics {
  float height, padding_y, padding_x, gap, font_size, line_height, icon_size;
  std::uint8_t avatar_size;  // an index of the avatar's size scale
};
ButtonMetrics button_metrics(ButtonSize size);

}  // namespace vorl::components
