#include "app/pages/series/sources/provider_search.h"

#include <utility>

#include "app/data/signal_follow.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::pages::series {

ProviderSlot new_provider_slot(sources::SearchProvider provider, start::Services services,
                               fw::App& app) {
  vorl::use::Signal<std::optional<data::SearchKey>> request(std::nullopt, app);
  auto results = SearchResults::create(app);
  auto rebind = data::follow_signal_with_query(
      results, request,
      [services](const std::optional<data::SearchKey>& now, fw::App&) {
        return data::search_observer_handle(now, services, false);
      },
      app);
  results->set_on_drop([rebind = std::move(rebind)]() mutable { rebind.dispose(); });
  return ProviderSlot{provider, std::move(results), std::move(request)};
}

void set_provider_requests(std::vector<ProviderSlot>& slots, std::string_view own_source,
                           const std::string& text, bool adult, fw::App& app) {
  for (auto& slot : slots) {
    std::optional<data::SearchKey> next;
    if (slot.provider.key != own_source) {
      next = data::SearchKey{std::string(slot.provider.key), text, adult};
    }
    // A signal write of an equal value tells nobody.
    slot.request.set(std::move(next), app);
  }
}

std::vector<records::Manga> kept_results(const data::SearchData* data,
                                         const std::function<bool(const records::Manga&)>& skip,
                                         std::size_t limit) {
  std::vector<records::Manga> kept;
  if (!data) return kept;
  for (const auto& page : data->pages) {
    if (!page) continue;
    for (const auto& item : page->items) {
      if (kept.size() >= limit) return kept;
      if (skip && skip(item)) continue;
      kept.push_back(item);
    }
  }
  return kept;
}

SearchStatus provider_search_status(const ProviderSlot& slot, bool any_kept, fw::App& app) {
  const auto entry = slot.results->entry(app);
  if (!entry) return SearchStatus::Searching;
  const auto state = entry->state().get(app);
  if (state.status == vorl::query::QueryStatus::Pending) return SearchStatus::Searching;
  if (any_kept) return SearchStatus::Found;
  return state.status == vorl::query::QueryStatus::Error ? SearchStatus::Unavailable
                                                         : SearchStatus::NoMatch;
}

std::string_view search_status_text(SearchStatus status) {
  switch (status) {
    case SearchStatus::Searching:
      return "Searching…";
    case SearchStatus::NoMatch:
      return "No match";
    case SearchStatus::Unavailable:
      return "Unavailable";
    case SearchStatus::Found:
      break;
  }
  return {};
}

}  // namespace velpra::ui::pages::series
