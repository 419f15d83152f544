/*
 * Builds avatars as a clipped, centred box that holds a picture, an icon or text. Two paths lead
 * to the same box: one takes a size index and a scale and fills unset colour and size from
 * enclosing providers, the other takes a pixel size and picks the font by steps. Both put their
 * measures and colours in one look structure and hand it to the shared builder, which chooses the
 * content on each render from the state of the picture. The first path may then wrap the box in a
 * status chip.
 */
#include "ui-library/components/data_display/avatar.h"

#include <cmath>
#include <vector>

#include "base/url/url.h"
#include "framework/asset/image_asset.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "ui-library/components/action/chip.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Far above half of the largest unscaled box (48 / 2 = 24), so the corners meet in a circle.
constexpr float kRound = 9999;

// The first character (a whole scalar value) of a well-formed or not UTF-8 text.
std::string_view first_character(std::string_view text) {
  // `text` must not be empty, which the caller checks. The cast matters where `char` is signed: a
  // lead byte such as 0xC3 would be negative and fail the comparisons below.
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t n = 1;
  // The lead byte gives the length: "é" starts with 0xC3 and takes 2 bytes, "日" with 0xE6 and
  // takes 3. A stray continuation byte (0x80 to 0xBF) counts as one.
  if (lead >= 0xF0) {
    n = 4;
  } else if (lead >= 0xE0) {
    n = 3;
  } else if (lead >= 0xC0) {
    n = 2;
  }
  return text.substr(0, std::min(n, text.size()));
}

ImageOrigin origin_for(const std::string& text) {
  // An absolute URL is fetched; anything else names an embedded asset.
  if (velpra::url::parse(text)) return RemoteUri{text};
  return AssetName{text};
}

struct BoxLook {
  float box = 0;
  float text_size = 0;
  float line_height = 0;
  AvatarColors colors;
  std::uint16_t font_weight = 0;  // 0: inherited
};

fw::AnyElement avatar_box(Avatar& a, const BoxLook& look, fw::Window& window, fw::App& app) {
  const std::string alt = a.alt.value_or("");
  const std::string src = a.src.value_or("");
  auto fallback = [&] {
    return avatar_fallback(avatar_initials(a.text, a.alt), a.icon, look.colors.text,
                           look.text_size);
  };

  fw::AnyElement content;
  if (a.src) {
    const ImageOrigin origin = origin_for(*a.src);
    // Three outcomes: empty means still loading, a held false value means failed, and otherwise
    // the picture is there.
    auto loaded = load_image_asset(origin, look.box, look.box, window, app);
    if (!loaded) {
      content = fw::AnyElement(fw::div());  // the background shows while it loads
    } else if (!*loaded) {
      content = fallback();
    } else {
      // The picture has corners of its own, so it has to repeat those of the box. A corner the
      // style leaves unset stays round.
      fw::Corners<float> radii{kRound, kRound, kRound, kRound};
      if (a.style) {
        const auto& r = a.style->corner_radii;
        radii = {r.top_left.value_or(kRound), r.top_right.value_or(kRound),
                 r.bottom_right.value_or(kRound), r.bottom_left.value_or(kRound)};
      }
      fw::LoadedImg picture = image_element_sized(origin, look.box, look.box);
      picture.size_full();
      picture.style().corner_radii = {radii.top_left, radii.top_right, radii.bottom_right,
                                      radii.bottom_left};
      content = fw::AnyElement(std::move(picture).object_fit(fw::ObjectFit::Cover));
    }
  } else {
    content = fallback();
  }

  fw::Div box = fw::div();
  // Missing parts are left empty: no alt and no source give "avatar--".
  box.id("avatar-" + alt + "-" + src)
      .flex()
      .flex_none()
      .items_center()
      .justify_center()
      .overflow_hidden()
      .size(fw::px(look.box))
      .rounded(kRound)
      .bg(look.colors.background)
      .text_size(fw::px(look.text_size))
      .line_height({fw::LineHeight::Unit::Px, look.line_height});
  if (look.font_weight != 0) box.font_weight(look.font_weight);
  if (a.alt) (void)std::move(box).role(fw::accessibility::Role::Image).accessible_name(*a.alt);
  // Comes after the defaults above, so the caller's style wins over them.
  if (a.style) box.refine_style(*a.style);
  box.child(std::move(content));
  return fw::AnyElement(std::move(box));
}

}  // namespace

std::string avatar_initials(const std::optional<std::string>& text,
                            const std::optional<std::string>& alt) {
  if (text && !text->empty()) return *text;
  std::string out;
  std::string_view rest = alt ? std::string_view(*alt) : std::string_view();
  int taken = 0;
  // For "  jean  paul  sartre" the leading and double spaces give empty pieces, which don't count;
  // "j" and "p" are taken and the loop stops before the third word.
  while (!rest.empty() && taken < 2) {
    const std::size_t end = rest.find(' ');
    const std::string_view piece = rest.substr(0, end);
    if (!piece.empty()) {
      out += first_character(piece);
      ++taken;
    }
    // `npos + 1` wraps to 0 and would remove nothing, so without this exit "Plato" would give
    // "PP".
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

AvatarMetrics avatar_metrics(std::uint8_t size_index, float scale) {
  AvatarMetrics m;
  // Index 5 at scale 1 gives a box of 16 + 20 = 36 and a text of 8 + 10 = 18. The index isn't
  // clamped here; `Avatar::render` does that.
  m.box = (16.0f + 4.0f * size_index) * scale;
  m.text_size = (8.0f + 2.0f * size_index) * scale;
  // Looked up for the scaled text, not scaled itself: index 8 at scale 2.5 has 60 px text and a
  // line of 60, not 32 * 2.5 = 80.
  m.line_height = line_height_for_text_size(m.text_size);
  return m;
}

AvatarColors avatar_colors(std::optional<std::uint8_t> role, fw::App& app) {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  // Bounds the index before the cast. A role without a colour in the theme falls through to the
  // neutral pair, as an index above 6 does.
  if (role && *role <= 6) {
    if (auto c = theme::role_color(th, static_cast<theme::ColorRole>(*role))) {
      fw::Hsla background = *c;
      background.a *= 0.1f;
      return {*c, background};
    }
  }
  return {th.text_muted, th.surface_raised};
}

fw::AnyElement avatar_fallback(std::string text, const std::optional<std::string>& icon,
                               fw::Hsla color, float size) {
  if (icon) return fw::AnyElement(Icon(*icon).color(color).size(size));
  if (text.empty()) text = "\u00A0";
  return fw::AnyElement(fw::div().text_color(color).font_weight(500).child(std::move(text)));
}

fw::AnyElement icon_or_image_element(const std::string& source, float width, float height) {
  return fw::AnyElement(image_element_sized(origin_for(source), width, height));
}

fw::AnyElement Avatar::render(fw::Window& window, fw::App& app) && {
  std::optional<std::uint8_t> provided_color, provided_size;
  // A field is filled by the first provider that sets it, so size and colour may come from
  // different providers.
  visit_component_defaults<AvatarDefaults>(app, [&](const AvatarDefaults& d) {
    if (!provided_color) provided_color = d.color;
    if (!provided_size) provided_size = d.size;
  });
  // The avatar's own size comes first, then the provider's, then index 4 (32 px). The clamp is
  // applied last and covers both sources: 200 becomes 8.
  const std::uint8_t index = std::min<std::uint8_t>(size.value_or(provided_size.value_or(4)), 8);
  const AvatarMetrics m = avatar_metrics(index, scale);
  const BoxLook look{m.box, m.text_size, m.line_height,
                     avatar_colors(color ? color : provided_color, app)};
  fw::AnyElement box = avatar_box(*this, look, window, app);
  if (!chip) return box;
  // The chip takes the avatar's size; colour and size count as set, so chip defaults leave them.
  Chip status(std::move(box));
  status.text = chip->text;
  // The plain integers are capped before the casts: colour 9 becomes 6, and position 7 becomes 3.
  status.color = static_cast<theme::ColorRole>(std::min<std::uint8_t>(chip->color, 6));
  status.size = static_cast<ChipSize>(index);
  status.position = static_cast<ChipPosition>(std::min<std::uint8_t>(chip->position, 3));
  status.inset = chip->inset;
  status.show = chip->show;
  status.color_set = true;
  status.size_set = true;
  return fw::AnyElement(std::move(status));
}

// Rendered at once: the caller has the window and draws it now.
struct SizedAvatar {
  Avatar avatar;
  float size_px;
  // Takes the colour from the avatar alone: provider defaults aren't consulted, and `size`,
  // `scale` and `chip` play no part.
  fw::AnyElement render(fw::Window& window, fw::App& app) && {
    // Rounding serves to pick the font: 20.4 counts as 20 and gets 10 px text, while the box stays
    // 20.4 wide.
    const float r = std::round(size_px);
    float text = 16;
    if (r < 17) {
      text = 8;
    } else if (r < 21) {
      text = 10;
    } else if (r < 25) {
      text = 12;
    } else if (r < 29) {
      text = 14;
    }
    BoxLook look{size_px, text, line_height_for_text_size(text), avatar_colors(avatar.color, app),
                 500};
    return avatar_box(avatar, look, window, app);
  }
};

fw::AnyElement avatar_element_for_size(Avatar avatar, float size_px) {
  return fw::AnyElement(SizedAvatar{std::move(avatar), size_px});
}

}  // namespace vorl::components
