/*
 * Turns key names into display labels by a linear search of one table, built on first use. Both
 * public functions share that search and differ for a name it does not find: one returns it
 * unchanged, the other upper-cases it.
 */
#include "ui-library/components/action/key_glyph.h"

#include <array>
#include <utility>

#include "base/text/case_mapping.h"

namespace vorl::components {
namespace {

using GlyphTable = std::array<std::pair<std::string_view, std::string>, 22>;

// Every label fits a string's own buffer, so the table holds no heap block.
const GlyphTable& glyph_table() {
  // Static, so the pointers that lookups return into it stay valid after the call.
  static const GlyphTable table = {{
      {"alt", "Alt"},     {"ctrl", "Ctrl"},    {"meta", "Ctrl"}, {"escape", "Esc"},
      {"win", "⊞"},       {"tab", "⇥"},        {"shift", "⇧"},   {"enter", "↵"},
      {"home", "↖"},      {"end", "↘"},        {"pageup", "⇞"},  {"pagedown", "⇟"},
      {"capslock", "⇪"},  {"backspace", "⌫"},  {"delete", "⌦"},  {"option", "⌥"},
      {"control", "⌃"},   {"command", "⌘"},    {"arrowup", "↑"}, {"arrowdown", "↓"},
      {"arrowleft", "←"}, {"arrowright", "→"},
  }};
  return table;
}

// Null for a name the table does not know.
const std::string* known_glyph(std::string_view name) {
  // Bound by reference: the address of a copied pair's glyph would dangle on return.
  for (const auto& [key, glyph] : glyph_table()) {
    if (key == name) return &glyph;
  }
  return nullptr;
}

}  // namespace

velpra::text::SharedString key_name_glyph(std::string_view name) {
  if (const std::string* glyph = known_glyph(name)) {
    return velpra::text::SharedString::constant(*glyph);
  }
  return velpra::text::SharedString(name);
}

std::string kbd_key_label(std::string_view name) {
  // A known glyph keeps its case: "ctrl" gives "Ctrl", not "CTRL".
  if (const std::string* glyph = known_glyph(name)) return *glyph;
  return velpra::text::uppercase(name);
}

}  // namespace vorl::components
