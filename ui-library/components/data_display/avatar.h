#pragma once
// `Avatar`: a person or a thing as a small round picture. With a picture source the picture
// covers the circle; without one, while it loads (only the background shows) or when it fails,
// the circle holds initials, a given text or an icon on a soft background in a colour role of the
// theme. Nine sizes; size and colour may come from an enclosing provider's `AvatarDefaults`.
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/element/element.h"
#include "framework/style/style.h"

namespace vorl::components {

struct AvatarDefaults {
  std::optional<std::uint8_t> color;  // a colour role index
  std::optional<std::uint8_t> size;   // a size index 0..8
};

// A status chip at one corner of the avatar.
struct AvatarChip {
  std::optional<std::string> text;
  std::uint8_t color = 0;     // a colour role index
  std::uint8_t position = 0;  // 0 top-right, 1 bottom-right, 2 top-left, 3 bottom-left
  bool inset = false;
  bool show = true;
};

struct Avatar {
  std::optional<fw::StyleRefinement> style;  // applied last; its corner radii shape the picture
  std::optional<std::string> src;            // a URI or the name of an embedded asset
  std::optional<std::string> alt;
  std::optional<std::string> icon;
  std::optional<std::string> text;
  float scale = 1;
  std::optional<std::uint8_t> color;  // a colour role index; 2 is neutral
  std::optional<std::uint8_t> size;   // a size index 0..8
  std::optional<AvatarChip> chip;     // the result is then the chip holding the avatar

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The text shown without a picture: `text` when not empty, else the first character of the first
// two space-separated words of `alt`, case kept.
std::string avatar_initials(const std::optional<std::string>& text,
                            const std::optional<std::string>& alt);

struct AvatarMetrics {
  float box = 32;
  float text_size = 16;
  float line_height = 24;
};
// Box and text size of a size index at a scale, with the theme's line height for that text.
AvatarMetrics avatar_metrics(std::uint8_t size_index, float scale);

// The colours of a role index: the role's colour on a tenth of its alpha; neutral (2), none or an
// unknown index: `text_muted` on `surface_raised`.
struct AvatarColors {
  fw::Hsla text;
  fw::Hsla background;
};
AvatarColors avatar_colors(std::optional<std::uint8_t> role, fw::App& app);

// What the circle shows without a picture: the icon when there is one, else the text in a box
// (an empty text becomes a no-break space, so the line keeps its height).
fw::AnyElement avatar_fallback(std::string text, const std::optional<std::string>& icon,
                               fw::Hsla color, float size);

// An element for a picture named by text: an absolute URL is fetched as one, anything else is the
// name of an embedded asset. Sized `width` x `height`.
fw::AnyElement icon_or_image_element(const std::string& source, float width, float height);

// The avatar drawn at `size_px`: square, fully rounded, its font size stepped by the size.
fw::AnyElement avatar_element_for_size(Avatar avatar, float size_px);

}  // namespace vorl::components
