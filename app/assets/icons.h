#pragma once
// The application's own icon collection (prefix "lucide": the icons its pages name), compiled in
// as Iconify JSON; start-up registers it after the library's collections.

#include <string_view>

namespace velpra::ui::assets {

std::string_view app_icon_collection();

}  // namespace velpra::ui::assets
