/*
 * Gives each provider a request signal and an observer that follows it, so writing the signal is
 * what starts or clears a search. refresh_source_rows writes the signals; a view then filters the
 * observer's data through kept_results with one of the finders, and passes whether anything was
 * kept to provider_search_status. The finder and kept_results share a cursor over one page, and
 * the finder has to advance it for the loop to reach new records.
 */
#include "app/pages/series/sources/provider_search.h"

#include <algorithm>

#include <utility>

#include "app/data/page_follow.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::pages::series {

ProviderSlot new_provider_slot(sources::SearchProvider provider, start::Services services,
                               fw::App& app) {
  vorl::use::Signal<std::optional<data::SearchKey>> request(std::nullopt, app);
  auto results = data::new_search_observer(app);
  auto rebind = data::follow_search_input(results, request, std::move(services), app);
  // The link between request and observer lives as long as the observer: the drop callback owns
  // the handle and disposes it, so the slot needs no cleanup of its own.
  results->set_on_drop([rebind = std::move(rebind)]() mutable { rebind.dispose(); });
  return ProviderSlot{provider, std::move(results), std::move(request)};
}

void refresh_source_rows(std::vector<ProviderSlot>& slots, std::string_view own_source,
                         const std::string& text, bool adult, fw::App& app) {
  for (auto& slot : slots) {
    std::optional<data::SearchKey> next;
    if (slot.provider.key != own_source) {
      next = records::make_text_entry(slot.provider.key, text, adult);
    }
    // A signal write of an equal value tells nobody.
    slot.request.set(std::move(next), app);
  }
}

const records::Manga* find_other_series(const records::SeriesRef& key, SeriesCursor& cursor) {
  return find_unlinked_series(key, {}, cursor);
}

const records::Manga* find_unlinked_series(const records::SeriesRef& key,
                                           std::span<const records::SeriesRef> skip,
                                           SeriesCursor& cursor) {
  while (!cursor.empty()) {
    const records::Manga& record = cursor.front();
    // Advances before the test, so neither a skipped nor an answered record is seen again. The
    // reference taken above stays good, because the span moves and the page's records do not.
    cursor = cursor.subspan(1);
    const auto ref = records::series_ref(record);
    if (ref != key && std::ranges::find(skip, ref) == skip.end()) return &record;
  }
  return nullptr;
}

std::vector<records::Manga> kept_results(
    const data::SearchData* data, const std::function<const records::Manga*(SeriesCursor&)>& next,
    std::size_t limit) {
  std::vector<records::Manga> kept;
  if (!data) return kept;
  for (const auto& page : data->pages) {
    if (!page) continue;
    SeriesCursor cursor(page->items);
    while (kept.size() < limit) {
      const records::Manga* found = next(cursor);
      if (!found) break;
      kept.push_back(*found);
    }
    if (kept.size() >= limit) return kept;
  }
  return kept;
}

SearchStatus provider_search_status(const ProviderSlot& slot, bool any_kept, fw::App& app) {
  const auto entry = slot.results->entry(app);
  if (!entry) return SearchStatus::Searching;
  const auto state = entry->state().get(app);
  // Pending comes first, so kept records do not hide a running search. Kept records in turn come
  // before the error, so a failed search that still has results to show is not called unavailable.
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
