#pragma once
// The sources panel of a series page: a trigger in the head ("Sources" or "{n} sources") and the
// dialog "series-sources" with the series' linked copies (make preferred, move here, open,
// unlink) and, once the user asks, a search of the other sources for the same title whose
// results can be linked or moved to. One per series page, fed the series once it has loaded.
// Its writes invalidate the "db" queries, so the linked list follows them; a failed write says
// nothing. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/mutations.h"
#include "app/data/queries.h"
#include "app/pages/series/sources/provider_search.h"
#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::series {

inline constexpr float kSourcesDialogWidth = 560;
// Candidates shown per provider.
inline constexpr std::size_t kSourcesCandidates = 4;

// Opens the page's move dialog to move `series` onto `target`, already picked.
using MoveOpener =
    std::function<void(const records::Manga& series, const records::Manga& target, fw::App&)>;

struct SeriesSources {
  records::SourceId source;
  records::MangaId manga;
  std::vector<ProviderSlot> slots;       // one per provider, in catalog order
  std::optional<records::Manga> series;  // once the page's series has loaded
  vorl::use::Signal<bool> open;
  std::shared_ptr<vorl::query::QueryObserver<data::LinkedKey, std::vector<records::LinkedSeries>>>
      linked;
  data::WriteMutation<data::LinkPair> link;
  data::WriteMutation<data::SeriesPayload> unlink;
  data::WriteMutation<data::SeriesPayload> prefer;
  MoveOpener open_move;  // none: no move buttons
  std::weak_ptr<vorl::router::RouterState> router;

  fw::AnyElement render(fw::Window& window, fw::Context<SeriesSources>& cx);
  // The row of a search's candidate: the `position`-th shown of search `slot`, with its "Link"
  // and "Move" buttons.
  fw::AnyElement candidate_row(const records::Manga& candidate, std::size_t slot,
                               std::size_t position, fw::Window& window,
                               fw::Context<SeriesSources>& cx);
};

// The panel of one series; the linked copies are read from now on.
fw::Entity<SeriesSources> new_series_sources(records::SourceId source, records::MangaId manga,
                                             MoveOpener open_move,
                                             std::weak_ptr<vorl::router::RouterState> router,
                                             fw::App& app);

// Hands the panel the page's series; an equal series changes nothing.
void set_series(const fw::Entity<SeriesSources>& view, const records::Manga& series,
                        fw::App& app);

// "Find" / "Search again": every provider but the series' own searches its title with the
// adult-content setting; unchanged searches keep their results. Nothing before the series loaded.
void find_on_other_sources(const fw::Entity<SeriesSources>& view, fw::App& app);

// The rows of the "Linked" section: the linked copies, or the page's series alone (preferred)
// while it is linked to nothing or the list has not loaded.
std::vector<records::LinkedSeries> sources_linked_rows(
    const std::vector<records::LinkedSeries>* linked, const records::SourceId& source,
    const records::MangaId& manga, const std::optional<records::Manga>& series);

// The trigger's label and tooltip for `n` linked copies.
struct SourcesTriggerText {
  std::string label;
  std::string tooltip;
};
SourcesTriggerText sources_trigger_text(std::size_t linked_count);

}  // namespace velpra::ui::pages::series
