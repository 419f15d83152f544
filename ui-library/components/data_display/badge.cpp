/*
 * Draws a badge as one flex row: an icon or avatar in front, a truncated label, and an icon
 * behind. Rendering first settles variant, size and colour from the caller and the enclosing
 * providers, then derives colours and measures from them, and builds the row last, since nearly
 * every part uses those results.
 */
#include "ui-library/components/data_display/badge.h"

#include <algorithm>
#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

BadgeMetrics badge_metrics(std::uint8_t size, float theme_radius) {
  // The two smallest sizes get a tighter corner: a theme radius of 12 gives 8.
  const float small = theme_radius / 1.5f;
  // Capped at 4, so a larger size lands in `default` and gets the biggest row.
  switch (std::min<std::uint8_t>(size, 4)) {
    case 0:
      return {8, 12, 4, 2, 4, small, 0};
    case 1:
      return {10, 12, 6, 4, 4, small, 0};
    case 2:
      return {12, 16, 8, 4, 4, theme_radius, 0};
    case 3:
      return {14, 20, 8, 4, 6, theme_radius, 1};
    default:
      return {16, 24, 10, 4, 6, theme_radius, 1};
  }
}

fw::AnyElement Badge::render(fw::Window& /*window*/, fw::App& app) && {
  std::optional<theme::ColorVariant> given_variant;
  std::optional<std::uint8_t> given_size;
  std::optional<theme::ColorRole> given_color;
  visit_component_defaults<BadgeDefaults>(app, [&](const BadgeDefaults& d) {
    if (!given_variant) given_variant = d.variant;
    if (!given_size) given_size = d.size;
    if (!given_color) given_color = d.color;
  });
  // These fields hold a value from the start, so the separate flags tell a caller's choice from a
  // default that a provider may replace.
  if (!color_set && given_color) color = *given_color;
  if (!variant_set && given_variant) variant = *given_variant;
  if (!size_set && given_size) size = *given_size;

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  const theme::VariantColors colors = theme::resolve_variant_colors(t, color, variant);
  const BadgeMetrics m = badge_metrics(size, t.radius_px);
  const ComponentIcons icons = resolve_component_icons(ComponentIconsInput{
      icon, leading_icon, trailing_icon, std::nullopt, false, leading, trailing});

  // Without a label, or when square, all four sides get the same padding.
  const float padding_x = label.empty() || square ? m.padding_y : m.padding_x;
  fw::Div root = fw::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .flex_none()
                     .gap(fw::px(m.gap))
                     .text_size(fw::px(m.font_size))
                     .line_height({fw::LineHeight::Unit::Px, m.line_height})
                     .font_weight(500)
                     .text_color(colors.text)
                     .bg(colors.background)
                     .py(fw::px(m.padding_y))
                     .px_(fw::px(padding_x));
  root.style().corner_radii = group_corner_radii(
      m.radius, group ? std::optional<GroupOrientation>(group->orientation) : std::nullopt,
      group ? group->position : GroupPosition::Only);
  // The border is an inset shadow, 1 px wide without blur, so it takes no room in the layout.
  if (colors.border) {
    (void)std::move(root).shadow({fw::BoxShadow{
        .offset = {0, 0}, .blur = 0, .spread = 1, .color = *colors.border, .inset = true}});
  }

  // A leading icon wins over an avatar, so the two don't appear together.
  if (icons.leading_name) {
    root.child(
        fw::AnyElement(Icon(*icons.leading_name).size(m.line_height).color(colors.text)));
  } else if (avatar) {
    Avatar a = std::move(*avatar);
    // Set on the avatar itself, so a size from `AvatarDefaults` can't override it.
    a.size = avatar_size.value_or(m.avatar_size);
    root.child(fw::AnyElement(std::move(a)));
  }
  if (!label.empty()) {
    // The minimum width of 0 lets the label shrink below its text width, which truncation needs.
    root.child(fw::AnyElement(
        fw::div().min_w(fw::px(0)).overflow_hidden().truncate().child(fw::text(label))));
  }
  if (icons.trailing_name) {
    root.child(
        fw::AnyElement(Icon(*icons.trailing_name).size(m.line_height).color(colors.text)));
  }
  // Applied last, so the caller's style overrides what was set above, corners included.
  if (style) root.refine_style(*style);
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
