#pragma once
// The reader settings panel, in two homes: the reader's slide-over, where it edits the open
// title's settings and offers to take or give the defaults, and the settings page's reader
// section, where it edits the defaults themselves. It keeps nothing of its own: each render reads
// the edited record and every control writes straight into it. UI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/element/element.h"
#include "src/settings/reader_settings.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::reader {

// A page size as the panel and the display popover offer it; a choice's value is its position.
struct FitChoice {
  std::string_view label;
  std::string_view icon;
  velpra::settings::PageFit fit;
};
inline constexpr std::array<FitChoice, 7> kFitChoices = {{
    {"Fit width", "i-lucide-move-horizontal", velpra::settings::PageFit::LimitWidth},
    {"Fit height", "i-lucide-move-vertical", velpra::settings::PageFit::LimitHeight},
    {"Fit screen", "i-lucide-maximize", velpra::settings::PageFit::LimitAll},
    {"Stretch to width", "i-lucide-move-horizontal", velpra::settings::PageFit::StretchWidth},
    {"Stretch to height", "i-lucide-move-vertical", velpra::settings::PageFit::StretchHeight},
    {"Stretch to screen", "i-lucide-maximize", velpra::settings::PageFit::StretchAll},
    {"Original size", "i-lucide-scan", velpra::settings::PageFit::Original},
}};
// The position of `fit` among the choices.
std::size_t fit_choice_position(velpra::settings::PageFit fit);

// A select's option value: a position in decimal with an optional "+"; none for anything else
// (white space, signs, letters, numbers past 32 bits).
std::optional<std::size_t> choice_index(std::string_view value);

// A slider's value stored into a field of range [lo, hi]: clamped, then cut toward zero.
std::int32_t slider_field_value(double value, std::int32_t lo, std::int32_t hi);

// "Off" at 0, else the number and "%".
std::string dim_label(std::uint8_t value);

// The panel. `defaults` given: the reader's panel (the title's settings with the footer that
// compares them with the defaults); none: the settings page's, editing the defaults. `in_reader`
// arranges the groups in one column in the reader's order, else in two blocks.
fw::AnyElement render_reader_settings_panel(
    vorl::use::Signal<velpra::settings::ReaderSettings> edited,
    std::optional<vorl::use::Signal<velpra::settings::ReaderSettings>> defaults, bool in_reader,
    fw::Window& window, fw::App& app);

}  // namespace velpra::ui::reader
