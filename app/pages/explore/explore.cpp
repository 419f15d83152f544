#include "app/pages/explore/explore.h"

#include <algorithm>
#include <random>
#include <utility>

#include "app/pages/placeholder.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/white_space.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::pages::explore {
namespace {

using vorl::use::Signal;

hash::SipKey fresh_sip_key() {
  std::random_device random;
  const auto half = [&] {
    return (static_cast<std::uint64_t>(random()) << 32) | static_cast<std::uint64_t>(random());
  };
  return {half(), half()};
}

// Points a row's results at the search of `key`, or at nothing.
void bind_row_results(SearchResults& results, const std::optional<data::SearchKey>& key,
                      const start::Services& services, fw::App& app) {
  if (!key) {
    results.set_query(std::nullopt, app);
    return;
  }
  data::SearchQuery query = data::search_query(*key, services);
  results.set_query(SearchResults::Handle{std::move(query.key), std::move(query.query)}, app);
}

ExploreRow build_explore_row(const sources::SearchProvider& provider,
                             const Signal<velpra::settings::ProviderPrefs>& prefs,
                             const Signal<SearchQuery>& search, const Signal<bool>& adult,
                             const start::Services& services, fw::App& app) {
  auto key = Signal<std::optional<data::SearchKey>>::computed(
      [provider = provider.key, prefs, search, adult](fw::App& a) {
        return explore_row_key(provider, prefs.get(a), search.get(a).q, adult.get(a));
      },
      app);
  auto results = SearchResults::create(app);
  bind_row_results(*results, key.get_untracked(app), services, app);
  std::weak_ptr<SearchResults> weak = results;
  auto rebind = vorl::use::watch(
      key,
      [weak, services](const std::optional<data::SearchKey>& now, fw::App& a) {
        auto cell = weak.lock();
        if (!cell) return false;
        bind_row_results(*cell, now, services, a);
        return true;
      },
      app);
  results->set_on_drop([rebind = std::move(rebind)]() mutable { rebind.dispose(); });
  return ExploreRow{provider,           std::move(key),          std::move(results),
                    fw::ScrollHandle(), create_page_signal(app), {}};
}

}  // namespace

fw::AnyElement Explore::render(fw::Window& window, fw::Context<Explore>& cx) {
  return PlaceholderPage{"Explore"}.render(window, cx.app());
}

std::optional<data::SearchKey> explore_row_key(std::string_view provider,
                                               const velpra::settings::ProviderPrefs& prefs,
                                               std::string_view q, bool adult) {
  if (std::find(prefs.off.begin(), prefs.off.end(), provider) != prefs.off.end()) {
    return std::nullopt;
  }
  return data::SearchKey{std::string(provider), text::collapse_white_space(q), adult};
}

fw::Entity<Explore> new_explore_page(const RouteContext& route, fw::App& app) {
  auto slot = app.reserve_entity<Explore>();
  auto search = search_query_signal(*route.router, app);
  auto prefs = ui::settings::persisted_search_provider_prefs(app);
  auto adult = ui::settings::persisted_adult_content(app);
  const start::Services services = start::app_services(app);

  std::vector<ExploreRow> rows;
  rows.reserve(sources::kSearchProviders.size());
  for (const auto& provider : sources::kSearchProviders) {
    rows.push_back(build_explore_row(provider, prefs, search, adult, services, app));
  }

  const std::string q = search.get_untracked(app).q;
  auto input = vorl::components::new_input_state(app, kSearchPlaceholder);
  vorl::components::update_input_text(input, app, q);

  Explore page{std::move(rows),
               std::move(prefs),
               std::move(search),
               255,
               ProviderKeySet(0, ProviderKeyHash{fresh_sip_key()}),
               std::move(input),
               false};
  return app.insert_entity(std::move(slot), std::move(page));
}

fw::AnyView explore_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_explore_page(route, app));
}

}  // namespace velpra::ui::pages::explore
