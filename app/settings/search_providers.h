#pragma once
// The explore page's providers as the user ordered and switched them, changed through the
// "search-provider-prefs" setting so that every change is saved like any other setting.

#include <string_view>
#include <vector>

#include "src/sources/catalog.h"

namespace fw {
class App;
}

namespace velpra::ui::settings {

// The providers in the user's order. A tracked read of the setting.
std::vector<sources::SearchProvider> search_providers(fw::App& app);

// Moves a provider one place up or down (nothing at the edge or for an unknown key).
void move_search_provider(fw::App& app, std::string_view key, sources::MoveDirection direction);

// Switches a provider off, or on again.
void toggle_search_provider(fw::App& app, std::string_view key);

}  // namespace velpra::ui::settings
