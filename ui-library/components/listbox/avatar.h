#pragma once
// The compact avatar of the choice controls and the text input: initials from a name, the shared
// content (picture, else icon, else initials) and the round frames of a control and of a list
// row, which differ only in their text-size steps. UI thread only.

#include <string>
#include <string_view>

#include "framework/element/element.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/components/listbox/items.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// The first letters of the first two words (white space in the Unicode sense), or a single word
// of fewer than three characters whole, upper-cased with the full mapping ("ß" gives "SS").
std::string avatar_initials(std::string_view name);

// Text size of the initials by diameter, after rounding it to whole pixels.
float control_avatar_text_size(float diameter);
float list_row_avatar_text_size(float diameter);
// The fallback icon's size: round(0.6 × diameter), at least 1 px.
float avatar_fallback_icon_size(float diameter);

struct AvatarFallback {
  std::string initials;
  std::optional<std::string> icon;
  fw::Hsla color;
  float size = 0;
};
fw::AnyElement render_avatar_fallback(const AvatarFallback& fallback);

// The picture filling its frame as a circle (only the disc while it loads, the fallback when it
// fails), or the fallback without one.
fw::AnyElement render_avatar_content(const AvatarSpec& avatar, float diameter, fw::Hsla color,
                                     fw::Window& window, fw::App& app);

// The round frame around the content: the avatar's own colours, else the muted text on the raised
// surface of `theme`.
fw::AnyElement render_control_avatar(const AvatarSpec& avatar, float diameter, fw::Window& window,
                                     fw::App& app);
fw::AnyElement render_list_row_avatar(const AvatarSpec& avatar, float diameter,
                                      const theme::ResolvedTheme& theme, fw::Window& window,
                                      fw::App& app);

}  // namespace vorl::components
