#pragma once
// `CloseButton`: the small icon button that closes a toast or an alert. One icon on a padded,
// rounded box whose background and icon colour follow the pointer (rest, hovered, pressed); no
// label text, loading state or tooltip. Its colours come from `resolve_state_colors`, which is
// not the Button's `resolve_variant_colors`: the neutral roles differ (an outline's active text is
// `text_strong` here). A component; its pointer state is kept under its id joined with "pointer".
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/window/input.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button_size.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

// A locale key translated at render, or a literal text.
struct CloseLabel {
  std::string text;
  bool locale_key = true;
};

using CloseClick = std::function<void(const fw::ClickEvent&, fw::Window&, fw::App&)>;

struct CloseButton {
  std::shared_ptr<const CloseClick> on_click;
  CloseLabel label;
  std::string icon = "i-lucide-x";
  fw::ElementId id{"close"};
  std::optional<fw::Hsla> color_override;
  std::optional<fw::Hsla> hover_background;
  theme::ColorRole color = theme::ColorRole::Neutral;
  theme::ColorVariant variant = theme::ColorVariant::Link;
  ButtonSize size = ButtonSize::Md;
  bool round = false;
  bool flush = false;

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Hovered and pressed, both false at first.
struct PointerState {
  bool hovered = false;
  bool pressed = false;
};

// Rest and active colours of a role in a variant, and the focus-ring colour.
struct StateColors {
  fw::Hsla rest_background, rest_text, rest_ring;
  fw::Hsla active_background, active_text, active_ring;
  fw::Hsla focus_ring;
  float factor = 0.75f;
  friend bool operator==(const StateColors&, const StateColors&) = default;
};

StateColors resolve_state_colors(const theme::ResolvedTheme& theme, theme::ColorRole role,
                                 theme::ColorVariant variant);

// The colours a close button is drawn with in `state`.
struct CloseButtonColors {
  fw::Hsla background, icon;
  std::optional<fw::Hsla> ring;  // outline and subtle only
};
CloseButtonColors close_button_colors(const CloseButton& button, const StateColors& colors,
                                      PointerState state);

}  // namespace vorl::components
