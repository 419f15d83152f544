#include "ui-library/components/action/key_glyph.h"

#include <array>
#include <utility>

#include "base/text/case_mapping.h"

namespace vorl::components {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kGlyphs = {{
    {"alt", "Alt"},
    {"ctrl", "Ctrl"},
    {"meta", "Ctrl"},
    {"escape", "Esc"},
    {"win", "⊞"},
    {"tab", "⇥"},
    {"shift", "⇧"},
    {"enter", "↵"},
    {"home", "↖"},
    {"end", "↘"},
    {"pageup", "⇞"},
    {"pagedown", "⇟"},
    {"capslock", "⇪"},
    {"backspace", "⌫"},
    {"delete", "⌦"},
    {"option", "⌥"},
    {"control", "⌃"},
    {"command", "⌘"},
    {"arrowup", "↑"},
    {"arrowdown", "↓"},
    {"arrowleft", "←"},
    {"arrowright", "→"},
}};

}  // namespace

std::string_view key_name_glyph(std::string_view name) {
  for (const auto& [key, glyph] : kGlyphs) {
    if (key == name) return glyph;
  }
  return name;
}

std::string kbd_key_label(std::string_view name) {
  const std::string_view glyph = key_name_glyph(name);
  // An unknown name comes back as the same view.
  if (glyph.data() != name.data()) return std::string(glyph);
  return velpra::text::uppercase(name);
}

}  // namespace vorl::components
