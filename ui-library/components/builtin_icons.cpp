/*
 * Embeds the icon collections in the program as JSON text and hands them out as one ordered list
 * of views. Nothing is parsed here; callers get the raw text.
 */
#include <string_view>
#include <vector>

#include "base/embed/embed_file.h"
#include "ui-library/components/icon_collection.h"

// The twelve collections, in registration order, as scripts/extract-icons wrote them.
VELPRA_EMBED_FILE(vorl_icons_material_symbols, "icons/material-symbols.json")
VELPRA_EMBED_FILE(vorl_icons_pixelarticons, "icons/pixelarticons.json")
VELPRA_EMBED_FILE(vorl_icons_simple_icons, "icons/simple-icons.json")
VELPRA_EMBED_FILE(vorl_icons_vscode_icons, "icons/vscode-icons.json")
VELPRA_EMBED_FILE(vorl_icons_heroicons, "icons/heroicons.json")
VELPRA_EMBED_FILE(vorl_icons_iconoir, "icons/iconoir.json")
VELPRA_EMBED_FILE(vorl_icons_lucide, "icons/lucide.json")
VELPRA_EMBED_FILE(vorl_icons_tabler, "icons/tabler.json")
VELPRA_EMBED_FILE(vorl_icons_logos, "icons/logos.json")
VELPRA_EMBED_FILE(vorl_icons_bi, "icons/bi.json")
VELPRA_EMBED_FILE(vorl_icons_ph, "icons/ph.json")
VELPRA_EMBED_FILE(vorl_icons_ri, "icons/ri.json")

namespace vorl::components {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its entries are views, so building it copies no JSON.
const std::vector<std::string_view>& builtin_icon_collections() {
  // Repeats the order of the embed lines by hand. A new collection needs an embed line and an
  // entry here under the same symbol.
  static const std::vector<std::string_view> collections = {
      VELPRA_EMBEDDED_TEXT(vorl_icons_material_symbols),
      VELPRA_EMBEDDED_TEXT(vorl_icons_pixelarticons),
      VELPRA_EMBEDDED_TEXT(vorl_icons_simple_icons),
      VELPRA_EMBEDDED_TEXT(vorl_icons_vscode_icons),
      VELPRA_EMBEDDED_TEXT(vorl_icons_heroicons),
      VELPRA_EMBEDDED_TEXT(vorl_icons_iconoir),
      VELPRA_EMBEDDED_TEXT(vorl_icons_lucide),
      VELPRA_EMBEDDED_TEXT(vorl_icons_tabler),
      VELPRA_EMBEDDED_TEXT(vorl_icons_logos),
      VELPRA_EMBEDDED_TEXT(vorl_icons_bi),
      VELPRA_EMBEDDED_TEXT(vorl_icons_ph),
      VELPRA_EMBEDDED_TEXT(vorl_icons_ri),
  };
  return collections;
}

}  // namespace vorl::components
