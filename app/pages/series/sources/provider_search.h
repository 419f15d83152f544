#pragma once
// One provider's search as the sources panel and the move dialog hold it: the provider, the
// search asked for (none: not searched) and an observer that follows it. Setting a search equal
// to the current one changes nothing, so a repeated search keeps its results and fetches
// nothing. Also the pure steps both views share: the search text of a title, the results kept
// after skipping, and the status beside a provider's name. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/queries.h"
#include "app/start/services.h"
#include "framework/app/app.h"
#include "src/records/manga.h"
#include "src/sources/catalog.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::pages::series {

using SearchResults = vorl::query::QueryObserver<data::SearchKey, data::SearchData>;

struct ProviderSlot {
  sources::SearchProvider provider;
  std::shared_ptr<SearchResults> results;  // follows `request`
  vorl::use::Signal<std::optional<data::SearchKey>> request;
};

// A provider's slot with no request, whose observer follows the request from now on.
ProviderSlot new_provider_slot(sources::SearchProvider provider, start::Services services,
                               fw::App& app);

// Gives every slot the request (provider, `text`, `adult`), except the provider whose key is
// `own_source`, which gets none. Equal requests are left as they are.
void refresh_source_rows(std::vector<ProviderSlot>& slots, std::string_view own_source,
                         const std::string& text, bool adult, fw::App& app);

// What is left of one page of results; a finder moves it past the record it answers.
using SeriesCursor = std::span<const records::Manga>;
// The next record whose key differs from `key`, or none when the records run out.
const records::Manga* find_other_series(const records::SeriesRef& key, SeriesCursor& cursor);
// The next record whose key differs from `key` and from every key of `skip`, or none.
const records::Manga* find_unlinked_series(const records::SeriesRef& key,
                                           std::span<const records::SeriesRef> skip,
                                           SeriesCursor& cursor);

// The records `next` finds on every loaded page in order, at most `limit`.
std::vector<records::Manga> kept_results(
    const data::SearchData* data, const std::function<const records::Manga*(SeriesCursor&)>& next,
    std::size_t limit);

enum class SearchStatus { Searching, Found, NoMatch, Unavailable };
// "Searching…" until the search settles; then nothing when results were kept, else "No match" or,
// after a failure, "Unavailable". A tracked read of the search's state.
SearchStatus provider_search_status(const ProviderSlot& slot, bool any_kept, fw::App& app);
// The status text beside the provider's name; empty for Found.
std::string_view search_status_text(SearchStatus status);

}  // namespace velpra::ui::pages::series
