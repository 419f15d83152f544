#pragma once
// `Badge`: a small, non-interactive label: a rounded pill with an optional leading icon or
// avatar, a text and an optional trailing icon, coloured by a colour role in a variant, in one of
// five sizes. An enclosing provider's `BadgeDefaults` fill colour, variant and size that the
// caller left unset. Badges in a group square their inner corners. No element id, no listeners.
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/style/style.h"
#include "ui-library/components/action/group.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

struct BadgeDefaults {
  std::optional<theme::ColorVariant> variant;
  std::optional<std::uint8_t> size;  // 0..4
  std::optional<theme::ColorRole> color;
};

struct BadgeGroup {
  GroupOrientation orientation = GroupOrientation::Horizontal;
  GroupPosition position = GroupPosition::Only;
};

struct Badge {
  std::optional<fw::StyleRefinement> style;  // applied last
  std::string label;
  std::optional<std::string> icon, leading_icon, trailing_icon;
  bool leading = false;
  std::optional<bool> trailing;
  std::optional<Avatar> avatar;
  std::optional<std::uint8_t> avatar_size;  // none: from the badge's size
  bool square = false;
  theme::ColorRole color = theme::ColorRole::Primary;
  theme::ColorVariant variant = theme::ColorVariant::Solid;
  std::uint8_t size = 2;  // 0..4
  bool color_set = false, variant_set = false, size_set = false;
  std::optional<BadgeGroup> group;

  Badge&& with_label(std::string text) && { return (label = std::move(text), std::move(*this)); }
  Badge&& with_icon(std::string name) && { return (icon = std::move(name), std::move(*this)); }
  Badge&& with_avatar(Avatar a) && { return (avatar = std::move(a), std::move(*this)); }
  Badge&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Badge&& with_variant(theme::ColorVariant v) && {
    return (variant = v, variant_set = true, std::move(*this));
  }
  Badge&& with_size(std::uint8_t s) && { return (size = s, size_set = true, std::move(*this)); }
  Badge&& with_group(GroupOrientation o, GroupPosition p) && {
    return (group = BadgeGroup{o, p}, std::move(*this));
  }
  Badge&& with_style(fw::StyleRefinement s) && { return (style = std::move(s), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Font size, line height (also the icon size), padding, gap, corner radius and avatar size index
// of a badge size (0..4, larger ones taken as 4) under a theme radius.
struct BadgeMetrics {
  float font_size, line_height, padding_x, padding_y, gap, radius;
  std::uint8_t avatar_size;
};
BadgeMetrics badge_metrics(std::uint8_t size, float theme_radius);

}  // namespace vorl::components
