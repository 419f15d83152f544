/*
 * Embeds the icon JSON at build time and hands it out as text.
 */
#include "app/assets/icons.h"

#include "base/embed/embed_file.h"

VELPRA_EMBED_FILE(velpra_app_icons, "icons/app-lucide.json")

namespace velpra::ui::assets {

std::string_view app_icon_collection() { return VELPRA_EMBEDDED_TEXT(velpra_app_icons); }

}  // namespace velpra::ui::assets
