/*
 * Turns a trail of items into one row of links with separators and wraps it in a navigation
 * element. Rendering first settles colour and separator from the caller, the providers and the
 * layout direction, then builds the items in order, moving their contents out, so a breadcrumb is
 * rendered once. What a later click or hover needs is therefore copied or shared into the
 * handlers. Being drawn as current and being reported as selected are worked out separately and
 * may differ.
 */
#include "ui-library/components/action/breadcrumb.h"

#include <string>
#include <utility>

#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/navigation/breadcrumb_click.h"
#include "ui-library/components/providers.h"
#include "ui-library/router/links.h"

namespace vorl::components {
namespace {

struct BreadcrumbColors {
  fw::Hsla current;
  fw::Hsla ring;
};

// Neutral pairs strong text with a ring taken from another theme colour; other roles use one
// colour for both, falling back to primary when the role has none. The ring keeps a quarter of its
// colour's alpha, so 0.8 becomes 0.2.
BreadcrumbColors breadcrumb_colors(const theme::ResolvedTheme& t, theme::ColorRole role) {
  if (role == theme::ColorRole::Neutral) {
    fw::Hsla ring = t.line_inverse;
    ring.a *= 0.25f;
    return {t.text_strong, ring};
  }
  fw::Hsla base = theme::role_color(t, role).value_or(t.primary);
  fw::Hsla ring = base;
  ring.a *= 0.25f;
  return {base, ring};
}

}  // namespace

// An explicit `current` wins in either direction, so a trail may draw several current places or
// none. Unset, only index 2 of 3 matches, as 2 + 1 == 3.
bool breadcrumb_drawn_current(const BreadcrumbItem& item, std::size_t index, std::size_t count) {
  return item.current.value_or(index + 1 == count);
}

fw::AnyElement Breadcrumb::render(fw::Window& window, fw::App& app) && {
  // The providers fill what the caller left open, innermost first.
  std::optional<theme::ColorRole> provided_color;
  std::optional<std::string> provided_separator;
  // The first provider to set a field keeps it, and the two fields are settled independently: an
  // inner provider may give the colour while an outer one gives the icon.
  visit_component_defaults<BreadcrumbDefaults>(app, [&](const BreadcrumbDefaults& d) {
    if (!provided_color && d.color) provided_color = d.color;
    if (!provided_separator && d.separator_icon) provided_separator = d.separator_icon;
  });
  // `color` always holds a value, so a separate flag tells a caller's choice from the default. The
  // optional icon needs no flag.
  if (provided_color && !color_explicit) color = *provided_color;
  if (!separator_icon) separator_icon = provided_separator;
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  // Only the fallback chevron follows the layout direction. A name from the caller or a provider
  // is used as it is, also in right-to-left layouts.
  const std::string separator_name =
      separator_icon.value_or(rtl ? "i-lucide-chevron-left" : "i-lucide-chevron-right");

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const BreadcrumbColors colors = breadcrumb_colors(t, color);
  const router::WindowId window_id = link_window_id(window, app);

  auto list = fw::div().flex().flex_row().items_center().gap(fw::rems(0.375f));
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) {
    BreadcrumbItem& item = items[i];
    const bool last = i + 1 == n;
    const bool drawn_current = breadcrumb_drawn_current(item, i, n);
    // Selected is what assistive technology is told: the last item with a link asks the router.
    bool selected = false;
    if (!item.current && last && item.to) {
      selected = link_is_active(*item.to, false, nullptr, window, app);
    } else {
      // An item before the last is never selected, even with `current` set to true. On the last
      // item a set `current` decides without asking the router.
      selected = last && item.current.value_or(true);
    }
    const fw::ElementId item_id = fw::child_id(id, std::to_string(i));

    // The hover fade is for enabled links that are not drawn as current. An item with only a
    // callback stays clickable but keeps its muted colour.
    HoverRecord hover =
        use_hover_flag(item_id, item.to && !drawn_current && !item.disabled, window, app);
    const fw::Hsla text_color =
        drawn_current ? colors.current
                      : begin_color_transition(hover.transitions, t.text_muted, t.text_body);

    std::shared_ptr<router::IntentState> intent;
    // The current place keeps its intent if it has a link, so it can still be preloaded and
    // followed.
    if (item.to && !item.disabled) {
      intent = use_link_intent(item_id, *item.to, item.preload, nullptr, window, app);
    }

    // Only a label can be cut short; an icon or the caller's own content keeps its width.
    const bool squeezable = item.label && !item.content;
    fw::AnyElement content;
    if (item.content) {
      content = std::move(*item.content);
    } else {
      // The zero minimum width lets the row shrink below its content's width; without it the label
      // would not be truncated.
      auto row = fw::div().flex().items_center().gap(fw::rems(0.375f)).min_w(fw::px(0));
      if (item.icon) {
        (void)std::move(row).child(Icon(*item.icon).size(20).color(text_color));
      } else if (item.avatar) {
        Avatar avatar = std::move(*item.avatar);
        if (!avatar.size) avatar.size = 1;
        (void)std::move(row).child(std::move(avatar));
      }
      if (item.label) {
        (void)std::move(row).child(
            fw::div().min_w(fw::px(0)).truncate().child(fw::text(*item.label)));
      }
      if (item.trailing) (void)std::move(row).child(std::move(*item.trailing));
      content = fw::AnyElement(std::move(row));
    }

    fw::accessibility::Properties props;
    if (item.to) {
      props.role = fw::accessibility::Role::Link;
      props.value = router::fmt_link_target(*item.to);
      props.disabled = item.disabled;
    }
    // The label names the item even when `content` replaces it on screen.
    if (item.label) props.name = *item.label;
    props.selected = selected;
    props.current = drawn_current;

    auto link = fw::div()
                    .id(item_id)
                    .flex()
                    .items_center()
                    .gap(fw::rems(0.375f))
                    .rounded(t.radius_px)
                    .text_size(fw::rems(0.875f))
                    .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                    .font_weight(drawn_current ? 600 : 500)
                    .text_color(text_color)
                    .accessibility(std::move(props));
    if (squeezable) {
      (void)std::move(link).min_w(fw::px(0));
    } else {
      (void)std::move(link).flex_none();
    }
    if (item.disabled) (void)std::move(link).opacity(0.75f).cursor(fw::Cursor::NotAllowed);

    fw::HoverHandler on_hover = hover_flag_listener(hover.flag);
    if (intent) {
      // The old handler is moved into the new one, so a hover change updates the flag first and
      // then reports to the link's intent.
      on_hover = [flag = std::move(on_hover), report = link_intent_hover(intent)](
                     bool hovered, fw::Window& w, fw::App& a) mutable {
        flag(hovered, w, a);
        report(hovered, w, a);
      };
    }
    (void)std::move(link).on_hover(std::move(on_hover));

    const bool clickable = !item.disabled && (item.to || on_select);
    if (clickable) {
      // A link shares the focus handle of its intent. An item with only a callback has no intent
      // and gets a handle kept under its id.
      fw::FocusHandle focus =
          intent ? intent->focus_handle : kept_focus_handle(item_id, window);
      fw::StyleRefinement ring;
      ring.box_shadow = std::vector<fw::BoxShadow>{
          fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 3, .color = colors.ring}};
      // The click owns a copy of the target and shares the callback, because it runs after this
      // breadcrumb has been consumed.
      BreadcrumbItemClick click{item.to, on_select, i};
      (void)std::move(link)
                 .track_focus(focus.tab_stop(true))
                 .focus_visible(std::move(ring))
                 .cursor(fw::Cursor::PointingHand)
                 .on_click([click = std::move(click), window_id](const fw::ClickEvent&,
                                                                 fw::Window& w, fw::App& a) {
                   breadcrumb_item_click(click, window_id, w, a);
                 });
    }
    (void)std::move(link).child(std::move(content));
    (void)std::move(list).child(
        with_press_tint(tint_request(hover), fw::AnyElement(std::move(link)), app));

    // Separators stand only between items, so three items get two and a single item gets none.
    if (!last) {
      fw::AnyElement mark = separator ? (*separator)()
                                      : fw::AnyElement(Icon(separator_name).size(20).color(
                                            t.text_muted));
      (void)std::move(list).child(fw::div().flex().child(std::move(mark)));
    }
  }

  fw::accessibility::Properties root_props;
  root_props.role = fw::accessibility::Role::Navigation;
  root_props.name = translate_in_current_locale("breadcrumb.label", {}, app);
  return fw::AnyElement(fw::div()
                            .id(id)
                            .relative()
                            .min_w(fw::px(0))
                            .accessibility(std::move(root_props))
                            .child(std::move(list)));
}

}  // namespace vorl::components
