#pragma once
// `Alert`: the inline notice a page places in its own flow: a rounded, padded box with an
// optional leading image or icon, a title, a description, action buttons and a close button,
// coloured by a role in one of four variants. Stateless: closing it only tells the page.
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/close_button.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

enum class AlertVariant : std::uint8_t { Solid = 0, Outline = 1, Soft = 2, Subtle = 3 };

using AlertClose = std::function<void(fw::Window&, fw::App&)>;

// Colour and variant for the alerts below a provider; an alert keeps what its caller set.
struct AlertDefaults {
  std::optional<theme::ColorRole> color;
  std::optional<AlertVariant> variant;
};

struct Alert {
  fw::ElementId id;
  std::string title;  // empty: no title line
  std::optional<std::string> description;
  std::optional<std::string> icon;
  float icon_size = 20;                    // below 1 draws at 1
  std::shared_ptr<fw::AnyElement> avatar;  // a caller-built image, drawn instead of the icon
  theme::ColorRole color = theme::ColorRole::Primary;
  AlertVariant variant = AlertVariant::Solid;
  bool color_set = false, variant_set = false;  // set by the caller: provider defaults leave them
  Orientation orientation = Orientation::Vertical;
  std::vector<Button> actions;  // drawn at `Xs`
  std::optional<CloseButton> close;
  std::optional<std::string> close_icon;
  std::shared_ptr<const AlertClose> on_close;
  std::optional<fw::StyleRefinement> style;  // applied over the root's own style last

  Alert(fw::ElementId id, std::string title) : id(std::move(id)), title(std::move(title)) {}

  Alert&& with_description(std::string text) && {
    return (description = std::move(text), std::move(*this));
  }
  Alert&& with_icon(std::string name) && { return (icon = std::move(name), std::move(*this)); }
  Alert&& with_icon_size(float px) && { return (icon_size = px, std::move(*this)); }
  Alert&& with_avatar(fw::AnyElement image) && {
    avatar = std::make_shared<fw::AnyElement>(std::move(image));
    return std::move(*this);
  }
  // Both also mark the property as set by the caller.
  Alert&& with_color(theme::ColorRole c) && {
    return (color = c, color_set = true, std::move(*this));
  }
  Alert&& with_variant(AlertVariant v) && {
    return (variant = v, variant_set = true, std::move(*this));
  }
  Alert&& with_orientation(Orientation o) && { return (orientation = o, std::move(*this)); }
  Alert&& with_action(Button b) && { return (actions.push_back(std::move(b)), std::move(*this)); }
  Alert&& with_close_icon(std::string name) && {
    return (close_icon = std::move(name), std::move(*this));
  }
  Alert&& with_on_close(AlertClose f) && {
    on_close = std::make_shared<const AlertClose>(std::move(f));
    return std::move(*this);
  }
  Alert&& with_style(fw::StyleRefinement s) && { return (style = std::move(s), std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The alert with the default close button (replacing any set before) when `on`, else with none.
// Its click is the alert's `on_close`, attached at render.
Alert alert_with_close_button(Alert alert, bool on);

// The alert's colours: background, text and icon, and the inset ring when the variant has one.
struct AlertColors {
  fw::Hsla background, text;
  std::optional<fw::Hsla> ring;
  friend bool operator==(const AlertColors&, const AlertColors&) = default;
};
AlertColors alert_colors(const theme::ResolvedTheme& theme, theme::ColorRole role,
                         AlertVariant variant);

// "Title: description", the description alone under an empty title, the title without one.
std::string alert_accessible_label(const std::string& title,
                                   const std::optional<std::string>& description);

}  // namespace vorl::components
