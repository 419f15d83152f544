/*
 * Builds an empty-state panel in one pass: render() consumes the Empty, turns size and variant
 * into metrics and colours, and adds up to three centred columns to the root, for header, body and
 * footer. In the header and the body a ready-made element from the caller wins over the parts
 * built from plain fields. A column with nothing in it is left out, because the root's 1 rem gap
 * would otherwise show around an empty box.
 */
#include "ui-library/components/feedback/empty_state.h"

#include <algorithm>
#include <array>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/page/balanced_wrap.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

struct EmptyMetrics {
  float circle, icon, title_px, description_px;
};
// Indexed by the numeric value of ComponentSize, smallest first, in pixels. The icon is half its
// circle in each row. render() clamps the index to 4, so a sixth size would need both a row here
// and a new limit there.
constexpr std::array<EmptyMetrics, 5> kEmptyMetrics{{
    {32, 16, 14, 12},
    {36, 18, 14, 12},
    {40, 20, 16, 14},
    {44, 22, 16, 14},
    {48, 24, 18, 16},
}};

struct EmptyLook {
  std::optional<fw::Hsla> background;
  bool ring = false;
  fw::Hsla title, description;
};

// The tinted variants halve the alpha of surface_raised, and that translucency is what later makes
// render() draw the ring as an overlay. Bordered leaves the switch and shares the final return
// with any value outside the enum.
EmptyLook empty_look(EmptyVariant variant, const theme::ResolvedTheme& t) {
  fw::Hsla tinted = t.surface_raised;
  tinted.a /= 2;
  switch (variant) {
    case EmptyVariant::Inverted:
      return {t.surface_inverse, false, t.text_inverse, t.text_faint};
    case EmptyVariant::Tinted:
      return {tinted, false, t.text_strong, t.text_medium};
    case EmptyVariant::TintedBordered:
      return {tinted, true, t.text_strong, t.text_medium};
    case EmptyVariant::Plain:
      return {std::nullopt, false, t.text_strong, t.text_muted};
    case EmptyVariant::Bordered:
      break;
  }
  return {t.surface, true, t.text_strong, t.text_muted};
}

fw::Div fixed_box() { return fw::div().flex_none(); }

fw::Div centred_column(float gap_rem) {
  return fw::div().flex().flex_col().items_center().gap(fw::rems(gap_rem)).max_w(fw::px(384));
}

Empty empty_with_title(std::shared_ptr<const std::string> title) {
  // The id has to be built before the title is moved away. The pointer must not be null, and two
  // blocks with the same title get the same id.
  Empty e(fw::ElementId("empty-" + *title));
  e.title = std::move(title);
  return e;
}

}  // namespace

Empty new_empty_state(std::string_view title) {
  return empty_with_title(std::make_shared<const std::string>(title));
}
Empty new_empty_state_from_string(std::string title) {
  return empty_with_title(std::make_shared<const std::string>(std::move(title)));
}
Empty new_empty_state_from_shared(std::shared_ptr<const std::string> title) {
  return empty_with_title(std::move(title));
}
Empty set_empty_state_icon(Empty empty, std::string icon) {
  empty.icon = std::move(icon);
  return empty;
}

float empty_state_padding(float reached_breakpoint) {
  if (reached_breakpoint >= 1024) return 32;
  return reached_breakpoint >= 640 ? 24 : 16;
}

fw::AnyElement Empty::render(fw::Window& window, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const EmptyMetrics m = kEmptyMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
  const EmptyLook look = empty_look(variant, t);
  // A theme radius of 6 px gives 8 px here.
  const float radius = t.radius_px / 1.5f * 2;

  std::string label;
  // The first star unwraps the optional and the second the shared pointer, so a set title or
  // description must hold a non-null pointer. An empty string still counts as set.
  if (title && description) label = **title + ": " + **description;
  else if (title) label = **title;
  else if (description) label = **description;

  fw::accessibility::Properties group;
  group.role = fw::accessibility::Role::Group;
  group.name = label;  // an empty name is not exposed
  fw::Div root = fw::div()
                     .id(id)
                     .accessibility(std::move(group))
                     .relative()
                     .flex()
                     .flex_col()
                     .items_center()
                     .justify_center()
                     .gap(fw::rems(1))
                     .p(fw::px(empty_state_padding(reached_breakpoint_width(window))))
                     .min_w(fw::px(0))
                     .rounded(radius)
                     .text_align(fw::TextAlign::Center);
  if (look.background) root.bg(*look.background);
  if (look.ring) {
    if (look.background && look.background->a < 1) {
      // The overlay sits 1 px outside the root on each side, and its radius is 1 px larger so that
      // the corners stay parallel. It relies on the root being relative(), and being absolute it
      // takes no room in the flex column.
      root.child(fw::div().absolute().inset(fw::px(-1)).rounded(radius + 1).border(1).border_color(
          t.line));
    } else {
      root.shadow({fw::BoxShadow{{0, 0}, 0, 1, t.line, false}});
    }
  }

  fw::Div header_box = centred_column(0.5f);
  bool header_filled = false;
  if (header) {
    // This moves the element out of the shared pointer. Copies of an Empty point to the same
    // element, so it can be shown by one render only.
    header_box.child(std::move(*header));
    header_filled = true;
  } else {
    std::optional<fw::AnyElement> visual;
    const auto circle = [&](const std::string& name, bool spinning) {
      Icon glyph = Icon(name).size(std::max(m.icon, 1.0f)).color(t.text_muted);
      if (spinning) {
        glyph = Icon(name).size(std::max(m.icon, 1.0f)).color(t.text_muted).spin_key(
            fw::child_id(id, "loading"));
      }
      fw::Div c = fixed_box()
                      .flex()
                      .items_center()
                      .justify_center()
                      .size(fw::px(m.circle))
                      .rounded(9999)
                      .bg(t.surface_raised);
      c.child(std::move(glyph));
      return c;
    };
    if (leading) {
      visual = std::move(*leading);
    } else if (loading || icon || avatar) {
      // The margin adds to the column's 0.5 rem gap, which puts 1 rem between the visual and the
      // title. A caller's leading element gets the gap alone.
      fw::Div wrap = fixed_box().mb(fw::rems(0.5f));
      if (loading) wrap.child(circle(loading_icon, true));
      else if (icon) wrap.child(circle(*icon, false));
      else wrap.child(std::move(*avatar));
      visual = fw::AnyElement(std::move(wrap));
    }
    if (visual) header_box.child(std::move(*visual));
    if (title) {
      fw::accessibility::Properties heading;
      heading.role = fw::accessibility::Role::Heading;
      heading.level = heading_level;
      header_box.child(fw::div()
                           .id(fw::child_id(id, "title"))
                           .accessibility(std::move(heading))
                           .text_size(fw::px(m.title_px))
                           .line_height({fw::LineHeight::Unit::Px,
                                         line_height_for_text_size(m.title_px)})
                           .text_color(look.title)
                           .font_weight(500)
                           .child(fw::text(**title)));
    }
    if (description) {
      header_box.child(fw::div()
                           .w_full()
                           .text_size(fw::px(m.description_px))
                           .line_height({fw::LineHeight::Unit::Px,
                                         line_height_for_text_size(m.description_px)})
                           .text_color(look.description)
                           .child(BalancedText{fw::child_id(id, "description"), **description}));
    }
    // The optional stays engaged after its element was moved into header_box, so has_value() still
    // tells whether there was a visual.
    header_filled = visual.has_value() || title || description;
  }
  if (header_filled) root.child(std::move(header_box));

  std::optional<fw::AnyElement> body_content;
  if (body) {
    body_content = std::move(*body);
  } else if (actions_element || !actions.empty()) {
    fw::Div wrap = fixed_box();
    if (actions_element) {
      wrap.child(std::move(*actions_element));
    } else {
      fw::Div row = fw::div().flex().flex_wrap().justify_center().gap(fw::rems(0.5f));
      // The block's size overrides whatever size each button was given.
      for (Button& b : actions) row.child(std::move(b).with_size(size));
      wrap.child(std::move(row));
    }
    body_content = fw::AnyElement(std::move(wrap));
  }
  if (body_content) root.child(centred_column(1).child(std::move(*body_content)));
  if (footer) root.child(centred_column(0.5f).child(std::move(*footer)));

  // Merged last, so that the caller's style wins over everything set on the root above.
  if (style) fw::refine(root.style(), *style);
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
