/*
 * Builds compact round avatars. Both public frame functions choose a text size and fill in missing
 * colours from the theme, then meet in avatar_frame, which draws the disc and asks
 * render_avatar_content for what goes inside. That function shows the picture once loaded, nothing
 * but the disc while loading, and otherwise the fallback of icon or initials. The initials come
 * from a walk over the name's UTF-8, one character at a time.
 */
#include "ui-library/components/listbox/avatar.h"

#include <climits>
#include <cmath>
#include <vector>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "base/url/url.h"
#include "framework/asset/image_asset.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/image_loader.h"

namespace vorl::components {

namespace {

// Far beyond half of an ordinary avatar's diameter, so the frame and the picture both come out as
// circles.
constexpr float kAvatarRound = 9999;

// One scalar value of well-formed UTF-8 at `at`; ill-formed bytes are taken one at a time.
std::pair<char32_t, std::size_t> avatar_decode_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t n = 1;
  char32_t cp = b;
  if (b >= 0xF0) {
    n = 4;
    cp = b & 0x07;
  } else if (b >= 0xE0) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xC0) {
    n = 2;
    cp = b & 0x1F;
  }
  // A sequence cut off by the end of the string counts as one single byte, which also keeps the
  // loop below within bounds.
  if (at + n > s.size()) return {b, 1};
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c & 0xC0) != 0x80) return {b, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, n};
}

// Rounds and saturates, because converting a float outside the range of long is undefined. NaN
// becomes 0 and so lands on the smallest text size.
long avatar_round_diameter(float d) {
  if (std::isnan(d)) return 0;
  const float r = std::round(d);
  // LONG_MAX rounds up when converted to float, to a value that no longer fits in a long, so
  // equality has to saturate too.
  if (r >= static_cast<float>(LONG_MAX)) return LONG_MAX;
  if (r <= static_cast<float>(LONG_MIN)) return LONG_MIN;
  return static_cast<long>(r);
}

fw::AnyElement avatar_frame(const AvatarSpec& avatar, float diameter, float text_size,
                            fw::Hsla color, fw::Hsla background, fw::Window& window,
                            fw::App& app) {
  fw::Div box = fw::div();
  // flex_none keeps the disc from being squeezed in a tight row. The line height equals the text
  // size, so the centred line box adds no extra leading.
  box.flex()
      .flex_none()
      .items_center()
      .justify_center()
      .overflow_hidden()
      .size(fw::px(diameter))
      .rounded(kAvatarRound)
      .bg(background)
      .text_color(color)
      .font_weight(500)
      .text_size(fw::px(text_size))
      .line_height({fw::LineHeight::Unit::Px, text_size});
  // The colour is passed on for the icon, which is given it explicitly; the initials inherit it
  // from the frame.
  box.child(render_avatar_content(avatar, diameter, color, window, app));
  return fw::AnyElement(std::move(box));
}

}  // namespace

std::string avatar_initials(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  // Byte lengths of each word's first character, noted while scanning so that the words need no
  // second decoding.
  std::size_t first_chars[2] = {0, 0};
  std::size_t at = 0;
  // Stops once two words are complete, so the rest of a long name is not read. "blue river" yields
  // "blue" at the space and "river" after the loop, giving "BR".
  while (at < name.size() && words.size() < 2) {
    const auto [cp, n] = avatar_decode_at(name, at);
    if (velpra::text::is_white_space(cp)) {
      if (word_start != std::string_view::npos) {
        words.push_back(name.substr(word_start, at - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = at;
      if (words.size() < 2) first_chars[words.size()] = n;
    }
    at += n;
  }
  // The last word has no white space after it to close it.
  if (word_start != std::string_view::npos && words.size() < 2) {
    words.push_back(name.substr(word_start));
  }
  // An empty name, or one of white space alone, has no initials.
  if (words.empty()) return {};
  if (words.size() == 1) {
    std::size_t count = 0;
    // Counts characters, not bytes, and stops at three: "bo" stays whole as "BO", while "blue"
    // gives "B".
    for (std::size_t i = 0; i < words[0].size() && count < 3; ++count) {
      i += avatar_decode_at(words[0], i).second;
    }
    if (count < 3) return velpra::text::uppercase(words[0]);
    return velpra::text::uppercase(words[0].substr(0, first_chars[0]));
  }
  std::string joined(words[0].substr(0, first_chars[0]));
  joined += words[1].substr(0, first_chars[1]);
  return velpra::text::uppercase(joined);
}

float control_avatar_text_size(float diameter) {
  // Steps apply to the rounded value: 16.4 becomes 16 and gives 8, 16.5 becomes 17 and gives 10.
  const long d = avatar_round_diameter(diameter);
  if (d < 17) return 8;
  if (d < 21) return 10;
  if (d < 25) return 12;
  if (d < 29) return 14;
  return 16;
}

// Shares the first two steps with the control version but stops at 12, so a diameter of 30 gives
// 12 here and 16 there.
float list_row_avatar_text_size(float diameter) {
  const long d = avatar_round_diameter(diameter);
  if (d < 17) return 8;
  if (d < 21) return 10;
  return 12;
}

float avatar_fallback_icon_size(float diameter) {
  // With 1 as the first argument, a NaN diameter also yields 1, because the comparison with NaN is
  // false. A diameter of 20 gives 12.
  return std::max(1.0f, std::round(0.6f * diameter));
}

fw::AnyElement render_avatar_fallback(const AvatarFallback& fallback) {
  if (fallback.icon) {
    return fw::AnyElement(
        Icon(*fallback.icon).color(fallback.color).size(avatar_fallback_icon_size(fallback.size)));
  }
  return fw::AnyElement(fw::div().child(fallback.initials));
}

fw::AnyElement render_avatar_content(const AvatarSpec& avatar, float diameter, fw::Hsla color,
                                     fw::Window& window, fw::App& app) {
  const AvatarFallback fallback{avatar_initials(avatar.name), avatar.icon, color, diameter};
  if (!avatar.image) return render_avatar_fallback(fallback);
  // Text that parses as a URL is a remote picture; other text, such as "cover.png", is taken as an
  // asset name.
  const ImageOrigin origin = velpra::url::parse(*avatar.image) ? ImageOrigin(RemoteUri{*avatar.image})
                                                            : ImageOrigin(AssetName{*avatar.image});
  auto loaded = load_image_asset(origin, diameter, diameter, window, app);
  if (!loaded) return fw::AnyElement(fw::div());  // only the disc while it loads
  // The outer value tells whether loading has finished, the inner one whether it succeeded, so the
  // outer check must come first.
  if (!*loaded) return render_avatar_fallback(fallback);
  fw::LoadedImg picture = image_element_sized(origin, diameter, diameter);
  picture.size_full();
  picture.style().corner_radii = {kAvatarRound, kAvatarRound, kAvatarRound, kAvatarRound};
  return fw::AnyElement(std::move(picture).object_fit(fw::ObjectFit::Cover));
}

fw::AnyElement render_control_avatar(const AvatarSpec& avatar, float diameter, fw::Window& window,
                                     fw::App& app) {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  return avatar_frame(avatar, diameter, control_avatar_text_size(diameter),
                      avatar.color.value_or(theme.text_muted),
                      avatar.background.value_or(theme.surface_raised), window, app);
}

// Takes the theme from the caller, where the control version looks up the app's current one.
fw::AnyElement render_list_row_avatar(const AvatarSpec& avatar, float diameter,
                                      const theme::ResolvedTheme& theme, fw::Window& window,
                                      fw::App& app) {
  return avatar_frame(avatar, diameter, list_row_avatar_text_size(diameter),
                      avatar.color.value_or(theme.text_muted),
                      avatar.background.value_or(theme.surface_raised), window, app);
}

}  // namespace vorl::components
