/*
 * Draws a key cap as a box whose label comes from the key-name table and is then upper-cased.
 * Rendering resolves the theme's colours for the cap's role and variant, picks the geometry for
 * its size and builds the box. The caller's style goes over that, and the label is attached last.
 */
#include "ui-library/components/action/kbd.h"

#include <string>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "base/text/case_mapping.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/theme/fonts.h"

namespace vorl::components {
namespace {

struct CapGeometry {
  float height;      // also the minimum width and the label's line height
  float label_size;  // px
};

CapGeometry geometry(KbdSize size) {
  switch (size) {
    case KbdSize::Xs:
    case KbdSize::Sm:
      return {16, 10};
    case KbdSize::Md:
      return {20, 11};
    case KbdSize::Lg:
    case KbdSize::Xl:
      return {24, 12};
  }
  // Reached only by a value outside the enumerators, which gets the Md geometry.
  return {20, 11};
}

}  // namespace

std::string kbd_label(std::string_view value) {
  // The lookup comes first because the table knows only lower-case names: "ctrl" gives "Ctrl",
  // then "CTRL".
  return velpra::text::uppercase(key_name_glyph(value));
}

fw::AnyElement Kbd::render(fw::Window& /*window*/, fw::App& app) && {
  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  theme::VariantColors colors = theme::resolve_variant_colors(t, color_, variant_);
  CapGeometry g = geometry(size_);

  auto cap = fw::div()
                 .flex()
                 .flex_none()
                 .items_center()
                 .justify_center()
                 .h(fw::px(g.height))
                 .min_w(fw::px(g.height))
                 .px_(fw::rems(0.25f))
                 .rounded(t.radius_px / 1.5f)
                 .bg(colors.background)
                 .font_family(t.sans_font)
                 .font_weight(500)
                 .text_size(fw::px(g.label_size))
                 .line_height({fw::LineHeight::Unit::Px, g.height})
                 .text_color(colors.foreground);
  if (colors.ring) {
    cap.shadow({fw::BoxShadow{.offset = {0, 0}, .blur = 0, .spread = 1, .color = *colors.ring,
                              .inset = true}});
  }
  // After the cap's own settings, so that the caller's values win.
  if (style_) cap.refine_style(*style_);
  std::string label = kbd_label(value_);
  // Each zero in a face whose zero is marked: in the sans faces a cap of 0 reads as O.
  std::vector<fw::HighlightRun> zeros;
  // Offsets are in bytes. '0' never occurs inside a multi-byte UTF-8 sequence, so a run covers one
  // whole character: "F10" gives the run [2, 3).
  for (std::size_t at = label.find('0'); at != std::string::npos; at = label.find('0', at + 1)) {
    fw::HighlightRun run;
    run.begin = at;
    run.end = at + 1;
    run.font_family = std::string(theme::kKeyCapZeroFamily);
    run.font_fallbacks = {t.sans_font};
    zeros.push_back(std::move(run));
  }
  return std::move(cap).child(fw::styled_text(std::move(label), std::move(zeros)));
}

}  // namespace vorl::components
