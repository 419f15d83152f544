/*
 * Reads and changes the provider list through one persisted setting, leaving the rules for order
 * and switches to the `sources` functions. Changes edit the stored preferences in place, and the
 * next read resolves the list from them again.
 */
#include "app/settings/search_providers.h"

#include "app/settings/persisted.h"

namespace velpra::ui::settings {

std::vector<sources::SearchProvider> search_providers(fw::App& app) {
  return persisted_provider_prefs(app).with(
      app, [](const ProviderPrefs& prefs) { return sources::resolve_search_providers(prefs); });
}

void move_search_provider(fw::App& app, std::string_view key, sources::MoveDirection direction) {
  persisted_provider_prefs(app).update(
      app, [&](ProviderPrefs& prefs) { sources::move_search_provider(prefs, key, direction); });
}

void toggle_search_provider(fw::App& app, std::string_view key) {
  persisted_provider_prefs(app).update(
      app, [&](ProviderPrefs& prefs) { sources::toggle_search_provider(prefs, key); });
}

}  // namespace velpra::ui::settings
