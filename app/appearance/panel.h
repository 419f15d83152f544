#pragma once
// The appearance panel (mode, primary and neutral colours, font, reset), drawn afresh from the
// theme global at every render, and the title bar's theme menu that holds it in a popover. Every
// control acts at once through the appearance service. UI thread, inside render.

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/window.h"

namespace velpra::ui::appearance {

// The primary palettes the panel offers after "Black", and the neutral ones.
inline constexpr std::array<std::string_view, 17> kPrimaryPalettes = {
    "red",  "orange", "amber",  "yellow", "lime",   "green",   "emerald", "teal", "cyan",
    "sky",  "blue",   "indigo", "violet", "purple", "fuchsia", "pink",    "rose"};
inline constexpr std::array<std::string_view, 9> kNeutralPalettes = {
    "slate", "gray", "zinc", "neutral", "stone", "taupe", "mauve", "mist", "olive"};

inline constexpr float kThemeMenuWidth = 340;

// Element ids are `prefix` + "-" + the control's own name ("mode", "primary-red", "font-Inter",
// "reset"; a swatch's tooltip adds "-tip").
fw::AnyElement appearance_panel(std::string_view prefix, std::uint16_t font_columns,
                                fw::Window& window, fw::App& app);

// The palette trigger "theme-menu-trigger" with the popover "theme-menu".
fw::AnyElement theme_menu(fw::Window& window, fw::App& app);

}  // namespace velpra::ui::appearance
