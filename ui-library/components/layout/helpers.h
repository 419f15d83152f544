#pragma once
// Small operations many components share: key caps, the frame of form controls (its colours
// recorded for the tint layer), sampling animated value lists, avatars of list rows, highlighted
// search fields, scrollspy positions, the image-file test and the line height of a text size.
// UI thread; render-time helpers allocate nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/scene/scene.h"
#include "framework/style/style.h"
#include "framework/time/instant.h"
#include "framework/window/scroll.h"
#include "ui-library/components/action/tint.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// The line height of a text size: the size rounded half away from zero picks 12 → 16, 14 → 20,
// 16 → 24, 18 and 20 → 28, 24 → 32, 30 → 36, 36 → 40; other sizes below 48 take 1.5 × the size,
// rounded; from 48 on the size itself.
float line_height_for_text_size(float size_px);

// A key cap of size step 0..4 (16/16/20/20/24 px high, 10/10/11/11/12 px text).
fw::AnyElement key_cap_element(std::string_view key, std::uint8_t size_step,
                               const theme::ResolvedTheme& theme);
// The same box labelled with `kbd_key_label` (unknown names upper-cased), for menu rows.
fw::AnyElement kbd_hint_element(std::string_view key, std::uint8_t size_step,
                                const theme::ResolvedTheme& theme);

// A form control frame's colours for one render.
struct ControlFrameColors {
  fw::Hsla background_shown, background_wanted;
  fw::Hsla background_disabled;
  fw::Hsla border_shown, border_wanted;
  fw::Hsla ring;  // alpha 0: no ring
};

// Background, 1 px border, corner radius and focus ring (a 3 px spread) of a form control; a
// disabled control has no ring, the disabled background and opacity 0.75.
fw::Div style_control_frame(fw::Div element, const ControlFrameColors& colors,
                            ColorTransitions& transitions, bool disabled, float radius_px);

// A list of floats animated from `from` to `to` on the ease-out curve (0, 0, 0.2, 1).
struct AnimatedValues {
  std::vector<float> from, to;
  fw::Duration duration{};
  std::optional<fw::Instant> start;
};
struct AnimatedSample {
  std::vector<float> values;
  bool running = false;
};
AnimatedSample sample_animated_values(const AnimatedValues& animation, fw::Instant now);

// A round avatar of `size_px`: the picture of `source`, or the fallback text on the raised
// surface in the muted text colour.
fw::AnyElement avatar_element(std::string fallback, const std::optional<std::string>& source,
                              float size_px, float fallback_font_px,
                              const theme::ResolvedTheme& theme);
fw::AnyElement avatar_initials_fallback(std::string text, fw::Hsla background, fw::Hsla color,
                                        float font_px);

// One field of a search result with the byte ranges that matched.
struct HighlightedField {
  std::string_view text;
  std::span<const std::pair<std::size_t, std::size_t>> matches;  // [begin, end), in order
};
// Appends the field to `combined` with its runs: plain stretches in `plain`, matches in
// `highlight` on the highlight at 0.15 × its alpha. Every field but the first follows one space,
// also when the fields before it were empty.
void append_highlighted_field(std::string& combined, std::vector<fw::HighlightRun>& runs,
                              const HighlightedField& field, fw::Hsla plain, fw::Hsla highlight,
                              bool first);

// Heading positions within the scrolled content of a document, by the heading's element id.
struct ScrollspyPositions {
  struct Entry {
    float top = 0;
    float height = 0;
  };
  std::unordered_map<std::string, Entry> sections;
  fw::ScrollHandle handle;
};
// After layout: the heading's top within the content (its top less the container's, less the
// container's vertical offset) and its height, replacing an earlier entry of the id.
void record_scrollspy_section(ScrollspyPositions& positions, const std::string& heading_id,
                              const fw::Bounds& heading);

// True for png, jpg, jpeg, gif, bmp, ico, svg, tif, tiff and webp (the extension in any case).
bool is_image_file_name(std::string_view name);

}  // namespace vorl::components
